// Bitwarden's CSV: folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp.
// Only logins and notes are in it; several addresses in login_uri are separated by commas.
import { truthy, type CsvFormat } from "./csv-format";

export const bitwardenCsv: CsvFormat = {
  format: "bitwarden-csv",
  required: ["folder", "favorite", "type", "name", "login_uri", "login_username", "login_password"],
  row: (cell) => {
    const [url = "", ...more] = cell("login_uri").split(",");
    return {
      name: cell("name"),
      favorite: truthy(cell("favorite")),
      notes: cell("notes"),
      url,
      username: cell("login_username"),
      password: cell("login_password"),
      totp: cell("login_totp"),
      groups: cell("folder") === "" ? [] : [cell("folder")],
      extras: [
        ["Fields", cell("fields")],
        ["Other addresses", more.join(", ")],
      ],
    };
  },
};
