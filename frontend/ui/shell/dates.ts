// Dates are shown the same way whatever the account's regional preference: Baghdad time, Gregorian, Latin digits.
import type { UiLanguage } from "../text";

export type MonthStyle = "short" | "long";

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(language: UiLanguage, month: MonthStyle): Intl.DateTimeFormat {
  const key = `${language}|${month}`;
  let known = formatters.get(key);
  if (known === undefined) {
    known = new Intl.DateTimeFormat(language === "ar" ? "ar-IQ" : "en-GB", {
      timeZone: "Asia/Baghdad",
      numberingSystem: "latn",
      calendar: "gregory",
      day: "numeric",
      month,
      year: "numeric",
    });
    formatters.set(key, known);
  }
  return known;
}

/** The date of a timestamp text or number; a value that cannot be formatted gives the empty text. */
export function formatDate(value: string | number | null | undefined, language: UiLanguage, month: MonthStyle): string {
  if (value === null || value === undefined || value === "") return "";
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return "";
  try {
    return formatter(language, month).format(date);
  } catch {
    return "";
  }
}
