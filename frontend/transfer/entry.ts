// Turns the raw fields a reader found into a checked import entry, or the reason the row is left out.
// Every reader ends here, so the limits, the name a nameless login gets, the two-step secret and the
// section name are decided once.
import { checkItemFields, labelledField, newItemFields, type ItemKind } from "../items";
import { MAX_FOLDER_NAME } from "../crypto/folders";
import type { ImportEntry, ImportProblem, ImportedItem } from "./types";

export type RawItem = Partial<Omit<ImportedItem, "section" | "totpSecret">> & {
  /** A two-step value of any shape: kept as the secret when it is one, else added to the notes. */
  readonly totp?: string;
  /** Group names from the outermost in; flattened to one section name. */
  readonly groups?: readonly string[];
  /** Further labelled values that have no field of their own; they go to the end of the notes. */
  readonly extras?: readonly (readonly [string, string])[];
};

export type EntryResult =
  { readonly ok: true; readonly entry: ImportEntry } | { readonly ok: false; readonly problem: ImportProblem };

const base32Secret = /^[A-Z2-7]+=*$/;

/** An `otpauth://` address or a bare base32 secret (spaces allowed, at least 16 characters). */
export function twoStepSecret(value: string): string | null {
  const text = value.trim();
  if (/^otpauth:\/\//i.test(text)) return text;
  const bare = text.replace(/[\s-]/g, "").toUpperCase();
  return bare.length >= 16 && base32Secret.test(bare) ? bare : null;
}

function codePoints(text: string): string[] {
  return Array.from(text);
}

const separator = " / ";

/** "Parent / Child" within the section-name limit: outer groups give way first, marked with "…". */
export function sectionName(groups: readonly string[]): string {
  const parts = groups.map((g) => g.trim().replace(/\s+/g, " ")).filter((g) => g !== "");
  if (parts.length === 0) return "";
  const fits = (text: string): boolean => codePoints(text).length <= MAX_FOLDER_NAME;
  const whole = parts.join(separator);
  if (fits(whole)) return whole;
  for (let drop = 1; drop < parts.length; drop++) {
    const shortened = ["…", ...parts.slice(drop)].join(separator);
    if (fits(shortened)) return shortened;
  }
  const last = codePoints(parts[parts.length - 1] ?? "");
  return [...last.slice(0, MAX_FOLDER_NAME - 1), "…"].join("");
}

function hostOf(url: string): string {
  try {
    return new URL(url.includes("://") ? url : `https://${url}`).hostname;
  } catch {
    return "";
  }
}

const trimmed = (value: string | undefined): string => (value ?? "").trim();

/** Checks one raw row against the payload rules; the line is the file's own numbering. */
export function makeEntry(line: number, raw: RawItem): EntryResult {
  const kind: ItemKind = raw.kind ?? "login";
  const url = trimmed(raw.url);
  const username = trimmed(raw.username);
  const password = raw.password ?? "";
  const notesParts = [raw.notes ?? ""].filter((n) => n.trim() !== "");
  let totpSecret = "";
  if (raw.totp !== undefined && raw.totp.trim() !== "") {
    const secret = twoStepSecret(raw.totp);
    if (secret !== null) totpSecret = secret;
    else notesParts.push(`TOTP: ${raw.totp.trim()}`);
  }
  for (const [label, value] of raw.extras ?? []) {
    if (value.trim() !== "") notesParts.push(`${label}: ${value}`);
  }
  const notes = notesParts.join("\n");
  const values = {
    holder: trimmed(raw.holder),
    number: trimmed(raw.number),
    expiry: trimmed(raw.expiry),
    cvv: trimmed(raw.cvv),
    pin: trimmed(raw.pin),
    bankName: trimmed(raw.bankName),
    iban: trimmed(raw.iban),
    swift: trimmed(raw.swift),
  };
  const hasContent =
    trimmed(raw.name) !== "" ||
    username !== "" ||
    password !== "" ||
    url !== "" ||
    notes !== "" ||
    totpSecret !== "" ||
    Object.values(values).some((v) => v !== "");
  if (!hasContent) return { ok: false, problem: { line, reason: "empty" } };
  const name = trimmed(raw.name) || hostOf(url) || username;
  if (name === "") return { ok: false, problem: { line, reason: "no_name" } };
  const item: ImportedItem = {
    kind,
    name,
    username,
    password,
    url,
    notes,
    totpSecret,
    favorite: raw.favorite ?? false,
    importance: raw.importance ?? "normal",
    ...values,
    section: sectionName(raw.groups ?? []),
  };
  const { section: _section, ...fields } = item;
  const check = checkItemFields({ ...newItemFields(kind), ...fields });
  if (!check.ok) return { ok: false, problem: { line, reason: "too_long", field: labelledField(check.field) } };
  return { ok: true, entry: { line, item } };
}

/** Collects entries and problems in file order. */
export class BatchBuilder {
  readonly entries: ImportEntry[] = [];
  readonly problems: ImportProblem[] = [];

  add(line: number, raw: RawItem): void {
    const result = makeEntry(line, raw);
    if (result.ok) this.entries.push(result.entry);
    else this.problems.push(result.problem);
  }
}
