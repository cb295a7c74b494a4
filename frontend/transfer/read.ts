// Reads a chosen file: the format is told from the content, never from the file's name.
import { isBitwardenJson, readBitwardenJson } from "./bitwarden-json";
import { bitwardenCsv } from "./bitwarden-csv";
import { chromiumCsv } from "./chromium";
import { parseCsv } from "./csv";
import { matchesHeader, readCsvTable, type CsvFormat } from "./csv-format";
import { readOwnExport } from "./export-format";
import { firefoxCsv } from "./firefox";
import { isKdbx, readKdbx, readKeepassXml } from "./keepass";
import { keepassxcCsv } from "./keepassxc-csv";
import { lastpassCsv } from "./lastpass-csv";
import { safariCsv } from "./safari";
import { MAX_IMPORT_BYTES, type ReadOutcome } from "./types";

/** Most particular first: several headers contain Chromium's four columns. */
export const csvFormats: readonly CsvFormat[] = [
  bitwardenCsv,
  keepassxcCsv,
  lastpassCsv,
  safariCsv,
  firefoxCsv,
  chromiumCsv,
];

/** A JSON export this program knows, or null. Extended by the own export's reader. */
export type JsonReader = (value: unknown) => ReadOutcome | null;

async function readJsonText(text: string, options: ReadOptions): Promise<ReadOutcome> {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, error: "damaged" };
  }
  const own = await readOwnExport(value, options.password);
  if (own !== null) return own;
  const extra = options.jsonReaders ?? [];
  for (const reader of extra) {
    const outcome = reader(value);
    if (outcome !== null) return outcome;
  }
  if (typeof value === "object" && value !== null && (value as { encrypted?: unknown }).encrypted === true)
    return { ok: false, error: "unsupported" };
  if (isBitwardenJson(value)) {
    const batch = readBitwardenJson(value);
    if (batch !== null) return { ok: true, batch };
  }
  return { ok: false, error: "unknown_format" };
}

function readCsvText(text: string): ReadOutcome {
  const table = parseCsv(text);
  if (table === null) return { ok: false, error: "no_header" };
  const format = csvFormats.find((f) => matchesHeader(f, table.header));
  if (format === undefined) return { ok: false, error: "no_header" };
  return { ok: true, batch: readCsvTable(format, table) };
}

export interface ReadOptions {
  /** The password of a KDBX database or of a sealed export; without it such a file answers "password_needed". */
  readonly password?: string;
  readonly jsonReaders?: readonly JsonReader[];
}

export async function readImportFile(bytes: Uint8Array, options: ReadOptions = {}): Promise<ReadOutcome> {
  if (bytes.length > MAX_IMPORT_BYTES) return { ok: false, error: "too_large" };
  if (isKdbx(bytes)) {
    if (options.password === undefined) return { ok: false, error: "password_needed" };
    return readKdbx(bytes, options.password);
  }
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return { ok: false, error: "damaged" };
  }
  if (text.startsWith("\uFEFF")) text = text.slice(1);
  const start = text.trimStart();
  if (start.startsWith("<")) {
    return /<KeePassFile[\s>]/.test(start.slice(0, 4096))
      ? readKeepassXml(text)
      : { ok: false, error: "unknown_format" };
  }
  if (start.startsWith("{") || start.startsWith("[")) return readJsonText(text, options);
  if (start === "") return { ok: false, error: "no_header" };
  return readCsvText(text);
}
