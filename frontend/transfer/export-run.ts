// One export from start to end once the master password has been checked: gather the items, write the
// chosen file, hand it to the host's save dialog. The file's bytes are zeroed once handed over.
import { encodeUtf8, zeroize } from "../crypto/bytes";
import type { HostResult } from "../session";
import { collectExport, type ExportSource } from "./export-content";
import { plainCsv, plainJson } from "./export-files";
import { sealedExport, type SealOptions } from "./export-format";

export type ExportChoice = "encrypted" | "csv" | "json";

export interface ExportRequest {
  readonly format: ExportChoice;
  readonly includeShared: boolean;
  /** The file password, for "encrypted" only. */
  readonly filePassword: string;
}

export type ExportOutcome =
  | { readonly ok: true; readonly path: string; readonly count: number }
  | { readonly ok: false; readonly reason: "cancelled" | "unreadable" | "save_failed" };

/** The host's "file_save": the path written, or null when the person cancels. */
export type SaveFile = (name: string, bytes: Uint8Array) => Promise<HostResult<string | null>>;

export const MIN_FILE_PASSWORD = 8;

const extensions: Readonly<Record<ExportChoice, string>> = {
  encrypted: "nuvrel.json",
  csv: "csv",
  json: "json",
};

/** "nuvrel-export-2026-12-18.csv": the day in the person's own time zone. */
export function exportFileName(format: ExportChoice, day: Date): string {
  const pad = (n: number): string => String(n).padStart(2, "0");
  const date = `${String(day.getFullYear())}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`;
  return `nuvrel-export-${date}.${extensions[format]}`;
}

export async function runExport(
  source: ExportSource,
  save: SaveFile,
  request: ExportRequest,
  day: Date,
  seal: SealOptions = {},
): Promise<ExportOutcome> {
  const content = await collectExport(source, { includeShared: request.includeShared });
  if (content === null) return { ok: false, reason: "unreadable" };
  const text =
    request.format === "encrypted"
      ? await sealedExport(content, request.filePassword, seal)
      : request.format === "csv"
        ? plainCsv(content)
        : plainJson(content);
  const bytes = encodeUtf8(text);
  try {
    const saved = await save(exportFileName(request.format, day), bytes);
    if (!saved.ok) return { ok: false, reason: "save_failed" };
    if (saved.value === null) return { ok: false, reason: "cancelled" };
    return { ok: true, path: saved.value, count: content.items.length };
  } finally {
    zeroize(bytes);
  }
}
