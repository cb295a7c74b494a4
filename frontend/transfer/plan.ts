// The preview of an import: what would be saved, counted by kind, the rows already in the vault (skipped,
// so that a second run with the same file saves only what is missing) and the sections to create.
import { MAX_FOLDERS, type Folder } from "../crypto/folders";
import type { ItemKind, ItemPayload } from "../items";
import type { ItemDetail, ItemSummary, SessionStatus, VaultSession } from "../session";
import { inLanes } from "./lanes";
import type { ImportBatch, ImportEntry, ImportFormat, ImportProblem, ImportedItem } from "./types";

/** The part of the session an import uses. */
export type ImportTarget = Pick<
  VaultSession,
  "status" | "items" | "item" | "sections" | "editSections" | "saveItem" | "batch"
>;

export interface ImportPreview {
  readonly format: ImportFormat;
  /** What a run would save, by kind. */
  readonly counts: Readonly<Record<ItemKind, number>>;
  readonly toSave: readonly ImportEntry[];
  /** Rows already in the vault, or earlier in the same file: skipped. */
  readonly duplicates: readonly ImportEntry[];
  readonly problems: readonly ImportProblem[];
  /** Sections a run creates before saving, in file order. */
  readonly newSections: readonly string[];
  /** Sections past the limit of the section list: their items are saved without a section. */
  readonly sectionsLeftOut: readonly string[];
}

export type PreviewOutcome =
  | { readonly ok: true; readonly preview: ImportPreview }
  | { readonly ok: false; readonly error: "offline" | "signed_out" };

function hostOf(url: string): string {
  const text = url.trim();
  if (text === "") return "";
  try {
    return new URL(text.includes("://") ? text : `https://${text}`).hostname.toLowerCase();
  } catch {
    return text.toLowerCase();
  }
}

const str = (value: unknown): string => (typeof value === "string" ? value : "");

/** What the list row shows of an item: enough to find the few stored items worth opening. */
function rowKey(kind: string, name: string, username: string, url: string): string {
  return [kind, name.trim(), username.trim(), hostOf(url)].join("\u0000");
}

/**
 * Same kind, name, user name, address host and password. A card or account also compares its number,
 * which tells two cards of one name apart where no user name or password does.
 */
function fullKey(kind: string, name: string, username: string, url: string, password: string, number: string): string {
  return [rowKey(kind, name, username, url), password, kind === "login" ? "" : number.trim()].join("\u0000");
}

function importedKey(item: ImportedItem): string {
  return fullKey(item.kind, item.name, item.username, item.url, item.password, item.number);
}

function storedKey(data: ItemPayload): string {
  const kind = str(data.kind) || "login";
  return fullKey(kind, data.name, str(data.username), str(data.url), str(data.password), str(data.number));
}

// A summary's subtitle is the user name only for logins; other kinds match on the rest.
function summaryKey(row: ItemSummary): string {
  return rowKey(row.kind, row.name, row.kind === "login" ? row.subtitle : "", row.url);
}

function importedRowKey(item: ImportedItem): string {
  return rowKey(item.kind, item.name, item.kind === "login" ? item.username : "", item.url);
}

/** The keys of the personal items that could match an entry, opened only for those. */
async function storedKeys(target: ImportTarget, entries: readonly ImportEntry[]): Promise<Set<string>> {
  const wanted = new Set(entries.map((e) => importedRowKey(e.item)));
  const rows = (await target.items()).filter((row) => row.vault === null && wanted.has(summaryKey(row)));
  const details = await inLanes(rows, (row) => target.item(row.id), 16);
  return new Set(details.filter((d): d is ItemDetail => d != null && d.vault === null).map((d) => storedKey(d.data)));
}

const fold = (name: string): string => name.trim().toLocaleLowerCase();

function sectionPlan(
  entries: readonly ImportEntry[],
  existing: readonly Folder[],
): { create: string[]; leftOut: string[] } {
  const known = new Set(existing.map((f) => fold(f.name)));
  const create: string[] = [];
  const leftOut: string[] = [];
  for (const { item } of entries) {
    const name = item.section;
    if (name === "" || known.has(fold(name))) continue;
    known.add(fold(name));
    if (existing.length + create.length < MAX_FOLDERS) create.push(name);
    else leftOut.push(name);
  }
  return { create, leftOut };
}

export function importBlocked(status: SessionStatus): "offline" | "signed_out" | null {
  if (status.state !== "unlocked") return "signed_out";
  return status.offline === true ? "offline" : null;
}

/** Compares a read file with the open vault; nothing is saved. */
export async function previewImport(target: ImportTarget, batch: ImportBatch): Promise<PreviewOutcome> {
  const refusal = importBlocked(target.status());
  if (refusal !== null) return { ok: false, error: refusal };
  const seen = await storedKeys(target, batch.entries);
  const toSave: ImportEntry[] = [];
  const duplicates: ImportEntry[] = [];
  for (const entry of batch.entries) {
    const key = importedKey(entry.item);
    if (seen.has(key)) duplicates.push(entry);
    else {
      seen.add(key);
      toSave.push(entry);
    }
  }
  const counts: Record<ItemKind, number> = { login: 0, card: 0, bank: 0 };
  for (const { item } of toSave) counts[item.kind]++;
  const sections = sectionPlan(toSave, await target.sections());
  // The vault may have closed while it was read.
  const late = importBlocked(target.status());
  if (late !== null) return { ok: false, error: late };
  return {
    ok: true,
    preview: {
      format: batch.format,
      counts,
      toSave,
      duplicates,
      problems: batch.problems,
      newSections: sections.create,
      sectionsLeftOut: sections.leftOut,
    },
  };
}
