// Firefox: url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,timePasswordChanged.
// It has no name column: the entry is named after the site's host.
import type { CsvFormat } from "./csv-format";

export const firefoxCsv: CsvFormat = {
  format: "firefox",
  required: ["url", "username", "password", "httprealm", "formactionorigin"],
  row: (cell) => ({
    url: cell("url"),
    username: cell("username"),
    password: cell("password"),
    extras: [["HTTP realm", cell("httprealm")]],
  }),
};
