// CSV through papaparse: quoted fields, embedded line breaks, a byte-order mark, "," or ";" or tab.
// Rows keep the line they start on, so a problem names the line a spreadsheet shows.
import Papa from "papaparse";

export interface CsvRow {
  /** 1-based line of the file where the row starts. */
  readonly line: number;
  readonly cells: readonly string[];
}

export interface CsvTable {
  /** Header cells trimmed and lower-cased, for matching. */
  readonly header: readonly string[];
  readonly rows: readonly CsvRow[];
}

function countBreaks(text: string, from: number, to: number): number {
  let count = 0;
  for (let i = from; i < to; i++) {
    const c = text.charCodeAt(i);
    // \r\n counts once: the \n does it.
    if (c === 10 || (c === 13 && text.charCodeAt(i + 1) !== 10)) count++;
  }
  return count;
}

/** Splits a CSV text; blank lines are skipped. Null when the text holds no row at all. */
export function parseCsv(source: string): CsvTable | null {
  const text = source.startsWith("\uFEFF") ? source.slice(1) : source;
  const rows: CsvRow[] = [];
  let line = 1;
  let offset = 0;
  Papa.parse<string[]>(text, {
    delimitersToGuess: [",", ";", "\t"],
    skipEmptyLines: false,
    step: (result) => {
      const start = offset;
      const end = result.meta.cursor;
      // Leading breaks before the row (blank lines) move its first line on.
      let first = start;
      while (first < end && (text[first] === "\n" || text[first] === "\r")) first++;
      const rowLine = line + countBreaks(text, start, first);
      const cells = result.data;
      if (!(cells.length === 1 && cells[0]?.trim() === "")) rows.push({ line: rowLine, cells });
      line += countBreaks(text, start, end);
      offset = end;
    },
  });
  const head = rows.shift();
  if (head === undefined) return null;
  return { header: head.cells.map((cell) => cell.trim().toLowerCase()), rows };
}

/** A row's cells by header name (lower case); a short row reads missing cells as "". */
export function cellReader(header: readonly string[]): (row: CsvRow, column: string) => string {
  const index = new Map<string, number>();
  header.forEach((name, i) => {
    if (!index.has(name)) index.set(name, i);
  });
  return (row, column) => {
    const at = index.get(column);
    return at === undefined ? "" : (row.cells[at] ?? "");
  };
}
