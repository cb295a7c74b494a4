// Safari: Title,URL,Username,Password,Notes,OTPAuth (the last two only in newer versions).
import type { CsvFormat } from "./csv-format";

export const safariCsv: CsvFormat = {
  format: "safari",
  required: ["title", "url", "username", "password"],
  row: (cell) => ({
    name: cell("title"),
    url: cell("url"),
    username: cell("username"),
    password: cell("password"),
    notes: cell("notes"),
    totp: cell("otpauth"),
  }),
};
