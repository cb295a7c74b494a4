// Chromium-based browsers (Chrome, Edge, Brave, Opera, Vivaldi): name,url,username,password and, in
// newer versions, note. This program's own plain CSV export uses the same header.
import type { CsvFormat } from "./csv-format";

export const chromiumCsv: CsvFormat = {
  format: "chromium",
  required: ["name", "url", "username", "password"],
  row: (cell) => ({
    name: cell("name"),
    url: cell("url"),
    username: cell("username"),
    password: cell("password"),
    notes: cell("note"),
  }),
};
