// Card number and expiry helpers: brand detection, display grouping, expiry clean-up.
import { westernDigits } from "../api/digits";

export type CardBrand = "visa" | "mastercard" | "amex" | "unionpay" | "discover" | "jcb" | "other";

export function cardDigits(number: string): string {
  return westernDigits(number).replace(/[^0-9]/g, "");
}

function prefix(digits: string, length: number): number {
  return digits.length >= length ? Number(digits.slice(0, length)) : -1;
}

/** From the digits; the tests run in this order, the first that holds wins. */
export function cardBrand(number: string): CardBrand {
  const digits = cardDigits(number);
  if (digits.length < 2) return "other";
  const two = prefix(digits, 2);
  const three = prefix(digits, 3);
  const four = prefix(digits, 4);
  if (digits.startsWith("4")) return "visa";
  if ((two >= 51 && two <= 55) || (four >= 2221 && four <= 2720)) return "mastercard";
  if (two === 34 || two === 37) return "amex";
  if (two === 62) return "unionpay";
  if (four === 6011 || two === 65 || (three >= 644 && three <= 649)) return "discover";
  if (four >= 3528 && four <= 3589) return "jcb";
  return "other";
}

/** Digits in groups of 4, or 4-6-rest for American Express, separated by single spaces. */
export function groupCardNumber(number: string): string {
  const digits = cardDigits(number);
  const groups =
    cardBrand(digits) === "amex"
      ? [digits.slice(0, 4), digits.slice(4, 10), digits.slice(10)]
      : (digits.match(/.{1,4}/g) ?? []);
  return groups.filter((group) => group !== "").join(" ");
}

const expiryForm = /^([0-9]{1,2})\s*[/.-]?\s*([0-9]{2}|[0-9]{4})$/;

/** "3/2031" → "03/31"; anything that is not a month and a year stays as typed, trimmed. */
export function normaliseExpiry(expiry: string): string {
  const trimmed = westernDigits(expiry).trim();
  const match = expiryForm.exec(trimmed);
  if (match === null) return trimmed;
  const [, month = "", year = ""] = match;
  return `${month.padStart(2, "0")}/${year.slice(-2)}`;
}
