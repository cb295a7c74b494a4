import { isUuid } from "./ids";
import { openJson, sealText } from "./json-seal";
import type { DataKey } from "./keys";
import { labels } from "./labels";
import type { SealedBlob } from "./seal";

export interface Folder {
  id: string;
  name: string;
}

export const MAX_FOLDERS = 50;
export const MAX_FOLDER_NAME = 40;

export type FolderEdit =
  | { kind: "add"; id: string; name: string }
  | { kind: "rename"; id: string; name: string }
  | { kind: "remove"; id: string };

export type FolderEditError = "empty" | "too_long" | "duplicate" | "limit" | "not_found";

export type FolderEditResult = { ok: true; folders: Folder[] } | { ok: false; error: FolderEditError };

function codePoints(text: string): number {
  let count = 0;
  for (const _ of text) count++;
  return count;
}

export async function sealFolders(vaultKey: DataKey, folders: readonly Folder[]): Promise<SealedBlob> {
  const plain = { folders: folders.map(({ id, name }) => ({ id, name })) };
  return sealText(vaultKey, JSON.stringify(plain), labels.folders);
}

/** The member `folders` of the opened list, unchecked: it may be absent or of any type. */
export async function openFolders(vaultKey: DataKey, blob: SealedBlob): Promise<unknown> {
  const value = await openJson(vaultKey, blob, labels.folders, "Folder list is not valid JSON");
  if (typeof value === "object" && value !== null && !Array.isArray(value) && Object.hasOwn(value, "folders")) {
    return (value as { folders: unknown }).folders;
  }
  return undefined;
}

/** A list that breaks any rule counts as no list at all: partly trusted data is never used. */
export function validateFolders(value: unknown): Folder[] {
  if (!Array.isArray(value) || value.length > MAX_FOLDERS) return [];
  const out: Folder[] = [];
  const seen = new Set<string>();
  for (const entry of value as unknown[]) {
    if (typeof entry !== "object" || entry === null || Array.isArray(entry)) return [];
    const { id, name } = entry as { id?: unknown; name?: unknown };
    if (!isUuid(id) || typeof name !== "string") return [];
    const trimmed = name.trim();
    const length = codePoints(trimmed);
    if (length < 1 || length > MAX_FOLDER_NAME || seen.has(id)) return [];
    seen.add(id);
    out.push({ id: id.toLowerCase(), name: trimmed });
  }
  return out;
}

function checkName(
  folders: readonly Folder[],
  name: string,
  exceptId: string | null,
  locale: string | undefined,
): { ok: true; name: string } | { ok: false; error: FolderEditError } {
  const trimmed = name.trim();
  if (trimmed === "") return { ok: false, error: "empty" };
  if (codePoints(trimmed) > MAX_FOLDER_NAME) return { ok: false, error: "too_long" };
  const folded = trimmed.toLocaleLowerCase(locale);
  const clash = folders.some((f) => f.id !== exceptId && f.name.trim().toLocaleLowerCase(locale) === folded);
  return clash ? { ok: false, error: "duplicate" } : { ok: true, name: trimmed };
}

export function addFolder(folders: readonly Folder[], id: string, name: string, locale?: string): FolderEditResult {
  if (folders.some((f) => f.id === id)) return { ok: true, folders: [...folders] };
  if (folders.length >= MAX_FOLDERS) return { ok: false, error: "limit" };
  const checked = checkName(folders, name, null, locale);
  if (!checked.ok) return checked;
  return { ok: true, folders: [...folders, { id, name: checked.name }] };
}

export function renameFolder(folders: readonly Folder[], id: string, name: string, locale?: string): FolderEditResult {
  if (!folders.some((f) => f.id === id)) return { ok: false, error: "not_found" };
  const checked = checkName(folders, name, id, locale);
  if (!checked.ok) return checked;
  return { ok: true, folders: folders.map((f) => (f.id === id ? { id, name: checked.name } : f)) };
}

export function removeFolder(folders: readonly Folder[], id: string): FolderEditResult {
  return { ok: true, folders: folders.filter((f) => f.id !== id) };
}

/** Applies one section edit to the list just fetched and validated; `locale` is the interface language. */
export function applyFolderEdit(folders: readonly Folder[], edit: FolderEdit, locale?: string): FolderEditResult {
  switch (edit.kind) {
    case "add":
      return addFolder(folders, edit.id, edit.name, locale);
    case "rename":
      return renameFolder(folders, edit.id, edit.name, locale);
    case "remove":
      return removeFolder(folders, edit.id);
    default: {
      const never: never = edit;
      return never;
    }
  }
}

export const folders = {
  seal: sealFolders,
  open: openFolders,
  validate: validateFolders,
  add: addFolder,
  rename: renameFolder,
  remove: removeFolder,
  apply: applyFolderEdit,
} as const;
