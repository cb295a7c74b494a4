// LastPass's CSV: url,username,password,totp,extra,name,grouping,fav. Secure notes carry the address
// "http://sn"; a payment card is a secure note whose text starts "NoteType:Credit Card".
import type { RawItem } from "./entry";
import { truthy, type CsvFormat } from "./csv-format";

const months = [
  "january",
  "february",
  "march",
  "april",
  "may",
  "june",
  "july",
  "august",
  "september",
  "october",
  "november",
  "december",
];

function noteFields(extra: string): Map<string, string> {
  const fields = new Map<string, string>();
  for (const line of extra.split(/\r?\n/)) {
    const at = line.indexOf(":");
    if (at > 0) fields.set(line.slice(0, at).trim().toLowerCase(), line.slice(at + 1).trim());
  }
  return fields;
}

/** "January,2027" or "01/2027" as MM/YY. */
function expiry(value: string): string {
  const match = /^([a-z]+|\d{1,2})\s*[,/ ]\s*(\d{2,4})$/i.exec(value.trim());
  if (match === null) return value;
  const [, month = "", year = ""] = match;
  const index = /^\d+$/.test(month) ? Number(month) : months.indexOf(month.toLowerCase()) + 1;
  if (index < 1 || index > 12) return value;
  return `${String(index).padStart(2, "0")}/${year.slice(-2)}`;
}

function card(base: RawItem, fields: Map<string, string>): RawItem {
  const known = new Set([
    "notetype",
    "name on card",
    "number",
    "security code",
    "expiration date",
    "notes",
    "language",
    "type",
    "start date",
  ]);
  return {
    ...base,
    kind: "card",
    url: "",
    holder: fields.get("name on card") ?? "",
    number: fields.get("number") ?? "",
    cvv: fields.get("security code") ?? "",
    expiry: expiry(fields.get("expiration date") ?? ""),
    notes: fields.get("notes") ?? "",
    extras: [...fields].filter(([key]) => !known.has(key)).map(([key, value]) => [key, value] as const),
  };
}

export const lastpassCsv: CsvFormat = {
  format: "lastpass-csv",
  required: ["url", "username", "password", "extra", "name", "grouping"],
  row: (cell) => {
    const secureNote = cell("url").trim() === "http://sn";
    const base: RawItem = {
      name: cell("name"),
      url: secureNote ? "" : cell("url"),
      username: cell("username"),
      password: cell("password"),
      notes: cell("extra"),
      totp: cell("totp"),
      favorite: truthy(cell("fav")),
      groups: cell("grouping").split("\\"),
    };
    if (!secureNote) return base;
    const fields = noteFields(cell("extra"));
    return fields.get("notetype")?.toLowerCase() === "credit card" ? card(base, fields) : base;
  },
};
