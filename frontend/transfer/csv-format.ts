// The shape every CSV reader shares: the header cells that name its format, and how a row becomes raw fields.
import { BatchBuilder, type RawItem } from "./entry";
import { cellReader, type CsvTable } from "./csv";
import type { ImportBatch, ImportFormat } from "./types";

export interface CsvFormat {
  readonly format: ImportFormat;
  /** Lower-case header names that must all be present. */
  readonly required: readonly string[];
  /** Raw fields of one row, read through `cell(name)`; null skips the row (a folder line, say). */
  readonly row: (cell: (column: string) => string) => RawItem | null;
}

export function readCsvTable(format: CsvFormat, table: CsvTable): ImportBatch {
  const read = cellReader(table.header);
  const batch = new BatchBuilder();
  for (const row of table.rows) {
    const raw = format.row((column) => read(row, column));
    if (raw !== null) batch.add(row.line, raw);
  }
  return { format: format.format, entries: batch.entries, problems: batch.problems };
}

export function matchesHeader(format: CsvFormat, header: readonly string[]): boolean {
  return format.required.every((name) => header.includes(name));
}

/** "1", "true", "yes" (any case) read as true. */
export function truthy(value: string): boolean {
  return /^(1|true|yes)$/i.test(value.trim());
}
