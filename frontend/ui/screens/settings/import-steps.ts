// What the Import card shows, as data: one step at a time, replaced whole. The card holds the file's bytes
// only while a file's password (KeePass or our own encrypted export) is asked for.
import {
  MAX_IMPORT_BYTES,
  previewImport,
  readImportFile,
  type ImportError,
  type ImportPreview,
  type ImportTarget,
  type RunOutcome,
} from "../../../transfer";

export type ImportStep =
  | { readonly step: "idle" }
  | { readonly step: "reading"; readonly file: string }
  | { readonly step: "password"; readonly file: string; readonly bytes: Uint8Array; readonly wrong: boolean }
  | { readonly step: "refused"; readonly file: string; readonly error: ImportError | "offline" | "signed_out" }
  | { readonly step: "preview"; readonly file: string; readonly preview: ImportPreview }
  | { readonly step: "saving"; readonly file: string; readonly saved: number; readonly total: number }
  | { readonly step: "finished"; readonly file: string; readonly outcome: RunOutcome };

export const idle: ImportStep = { step: "idle" };

/** Reads the bytes (with the password once asked) and compares them with the vault. */
export async function readStep(
  target: ImportTarget,
  file: string,
  bytes: Uint8Array,
  password?: string,
): Promise<ImportStep> {
  const read = await readImportFile(bytes, password === undefined ? {} : { password });
  if (!read.ok) {
    if (read.error === "password_needed" || read.error === "wrong_password")
      return { step: "password", file, bytes, wrong: read.error === "wrong_password" };
    return { step: "refused", file, error: read.error };
  }
  const planned = await previewImport(target, read.batch);
  return planned.ok
    ? { step: "preview", file, preview: planned.preview }
    : { step: "refused", file, error: planned.error };
}

/** A file over the limit is refused before any of it is read. */
export async function fileStep(target: ImportTarget, file: File): Promise<ImportStep> {
  if (file.size > MAX_IMPORT_BYTES) return { step: "refused", file: file.name, error: "too_large" };
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    return { step: "refused", file: file.name, error: "damaged" };
  }
  return readStep(target, file.name, bytes);
}

/** Progress is drawn at most this many times a run, so thousands of saves do not each cost a frame. */
const progressSteps = 200;

export function progressWorthDrawing(saved: number, total: number, drawn: number): boolean {
  if (saved === total || saved === 0) return true;
  return Math.floor((saved * progressSteps) / total) !== Math.floor((drawn * progressSteps) / total);
}
