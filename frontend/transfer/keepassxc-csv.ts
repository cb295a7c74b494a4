// KeePassXC's CSV: "Group","Title","Username","Password","URL","Notes","TOTP","Icon","Last Modified","Created".
// The group is a "/" path that starts with the root group, which is not a section of its own.
import type { CsvFormat } from "./csv-format";

export const keepassxcCsv: CsvFormat = {
  format: "keepassxc-csv",
  required: ["group", "title", "username", "password", "url", "notes"],
  row: (cell) => ({
    name: cell("title"),
    username: cell("username"),
    password: cell("password"),
    url: cell("url"),
    notes: cell("notes"),
    totp: cell("totp"),
    groups: cell("group").split("/").slice(1),
  }),
};
