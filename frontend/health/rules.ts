// The four findings of the vault's health, as pure rules over one login at a time. Only logins are
// judged: a card's PIN or CVV is not a password typed into a site, so it is neither weak nor reused.
import { estimateStrength } from "../generator/strength";

export type Finding = "weak" | "reused" | "old" | "unsafe_address";

/** In the order the Health view lists them. */
export const findingKinds: readonly Finding[] = ["weak", "reused", "old", "unsafe_address"];

export function isFinding(value: unknown): value is Finding {
  return typeof value === "string" && (findingKinds as readonly string[]).includes(value);
}

/** Below the level sign-up asks of a master password; an empty password has nothing to judge. */
export function isWeak(password: string): boolean {
  if (password === "") return false;
  return estimateStrength(password).score < 3;
}

/** One calendar year, in UTC: a password changed on 29 February is old from 2 March a year on. */
function yearAfter(time: number): number {
  const date = new Date(time);
  date.setUTCFullYear(date.getUTCFullYear() + 1);
  return date.getTime();
}

/** Strict enough that a stray text never reads as a date: a full ISO 8601 date, time optional. */
const isoForm = /^\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?)?$/;

export function isoTime(text: unknown): number | null {
  if (typeof text !== "string" || !isoForm.test(text)) return null;
  const time = Date.parse(text);
  return Number.isFinite(time) ? time : null;
}

/** When the password last changed: `passwordChangedAt` when it reads as a date, else the record's last change. */
export function passwordChangedTime(passwordChangedAt: unknown, updatedAt: string): number | null {
  return isoTime(passwordChangedAt) ?? isoTime(updatedAt);
}

/** More than a year since the change; an unknown date is not called old. */
export function isOld(changedAt: number | null, now: number): boolean {
  return changedAt !== null && now > yearAfter(changedAt);
}

const ipv4 = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/;

/**
 * The computer itself: traffic to it never crosses a network. A private LAN address (a router's
 * 192.168.1.1) is not local: anyone on the same network can read what is sent to it in clear.
 */
export function isLocalHost(hostname: string): boolean {
  const host = hostname.toLowerCase().replace(/\.$/, "");
  if (host === "localhost" || host.endsWith(".localhost")) return true;
  if (host === "[::1]" || host === "::1") return true;
  const v4 = ipv4.exec(host);
  return v4 !== null && v4[1] === "127";
}

/** A plain-HTTP address of another computer: the password would travel unencrypted. */
export function isUnsafeAddress(url: string): boolean {
  const text = url.trim();
  if (!/^http:/i.test(text)) return false;
  let parsed: URL;
  try {
    parsed = new URL(text);
  } catch {
    return false;
  }
  return parsed.protocol === "http:" && parsed.hostname !== "" && !isLocalHost(parsed.hostname);
}

/** The payload's `healthIgnored` member as findings; anything else in it is left out. */
export function ignoredFindings(value: unknown): Finding[] {
  if (!Array.isArray(value)) return [];
  return findingKinds.filter((finding) => value.includes(finding));
}
