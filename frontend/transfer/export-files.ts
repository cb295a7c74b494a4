// The plain export files: CSV in the header order of Chromium-based browsers (which every common manager
// reads), and JSON with every field. Neither is protected: the screen says so before writing one.
import Papa from "papaparse";
import { EXPORT_FORMAT, EXPORT_VERSION } from "./export-format";
import type { ExportContent, ExportedItem } from "./export-content";

export const chromiumHeader = ["name", "url", "username", "password", "note"] as const;

// Fields a browser file has no column for go into its note as labelled lines, so nothing is lost.
const noteLabels: readonly (readonly [keyof ExportedItem, string])[] = [
  ["holder", "Holder"],
  ["number", "Number"],
  ["expiry", "Expiry"],
  ["cvv", "CVV"],
  ["pin", "PIN"],
  ["bankName", "Bank"],
  ["iban", "IBAN"],
  ["swift", "SWIFT"],
  ["totpSecret", "TOTP"],
];

function note(item: ExportedItem): string {
  const lines = item.notes === "" ? [] : [item.notes];
  for (const [field, label] of noteLabels) {
    const value = item[field];
    if (typeof value === "string" && value !== "") lines.push(`${label}: ${value}`);
  }
  return lines.join("\n");
}

/**
 * Cells are written as they are: a password that starts with "=" must come back the same, so no
 * spreadsheet-formula escaping is added.
 */
export function plainCsv(content: ExportContent): string {
  const rows = content.items.map((item) => [item.name, item.url, item.username, item.password, note(item)]);
  return Papa.unparse({ fields: [...chromiumHeader], data: rows }, { newline: "\n", quotes: false }) + "\n";
}

export function plainJson(content: ExportContent): string {
  const file = {
    format: EXPORT_FORMAT,
    version: EXPORT_VERSION,
    encrypted: false,
    sections: content.sections,
    items: content.items,
  };
  return JSON.stringify(file, null, 2) + "\n";
}
