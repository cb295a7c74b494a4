// Two-step codes (TOTP, RFC 6238) from a login's stored authenticator secret: the secret is read
// from an otpauth://totp address or a bare base32 text, and each code is an HMAC made by WebCrypto.
import { decodeBase32 } from "./base32";

export type TotpAlgorithm = "SHA-1" | "SHA-256" | "SHA-512";

export interface TotpSecret {
  /** The raw key; the caller wipes it once the key object is made. */
  readonly key: Uint8Array<ArrayBuffer>;
  readonly algorithm: TotpAlgorithm;
  readonly digits: number;
  /** Seconds per code. */
  readonly period: number;
}

export const totpLimits = {
  digits: { min: 6, max: 8, standard: 6 },
  period: { min: 15, max: 120, standard: 30 },
} as const;

const algorithms: Readonly<Record<string, TotpAlgorithm>> = { SHA1: "SHA-1", SHA256: "SHA-256", SHA512: "SHA-512" };

function boundedInteger(text: string | undefined, limits: { min: number; max: number; standard: number }) {
  if (text === undefined) return limits.standard;
  if (!/^[0-9]{1,4}$/.test(text)) return null;
  const value = Number(text);
  return value >= limits.min && value <= limits.max ? value : null;
}

/** The parameters of an otpauth://totp address; every one at most once, unknown ones ignored. */
function readAddress(text: string): TotpSecret | null {
  let address: URL;
  try {
    address = new URL(text);
  } catch {
    return null;
  }
  // otpauth is no special scheme: its "host" names the kind of code and keeps its case.
  if (address.protocol !== "otpauth:" || address.host.toLowerCase() !== "totp") return null;
  const params = new Map<string, string>();
  for (const [name, value] of address.searchParams) {
    const known = name.toLowerCase();
    if (!["secret", "algorithm", "digits", "period"].includes(known)) continue;
    // Two differing values leave no way to tell which one the service meant.
    if (params.has(known)) return null;
    params.set(known, value);
  }
  const secret = params.get("secret");
  const algorithmName = params.get("algorithm");
  const algorithm = algorithmName === undefined ? "SHA-1" : algorithms[algorithmName.toUpperCase()];
  const digits = boundedInteger(params.get("digits"), totpLimits.digits);
  const period = boundedInteger(params.get("period"), totpLimits.period);
  if (secret === undefined || algorithm === undefined || digits === null || period === null) return null;
  const key = decodeBase32(secret);
  return key === null ? null : { key, algorithm, digits, period };
}

/** Reads a stored `totpSecret`; null when it is neither a TOTP address nor a base32 secret. */
export function readTotpSecret(stored: string): TotpSecret | null {
  const text = stored.trim();
  if (/^otpauth:/i.test(text)) return readAddress(text);
  const key = decodeBase32(text);
  return key === null
    ? null
    : { key, algorithm: "SHA-1", digits: totpLimits.digits.standard, period: totpLimits.period.standard };
}

/** Whether the stored text would give codes; nothing of the secret is kept. */
export function canReadTotpSecret(stored: string): boolean {
  const secret = readTotpSecret(stored);
  secret?.key.fill(0);
  return secret !== null;
}

export interface TotpKey {
  readonly key: CryptoKey;
  readonly digits: number;
  readonly period: number;
}

/** A non-extractable HMAC key for the secret; the raw bytes are wiped either way. */
export async function importTotpKey(secret: TotpSecret): Promise<TotpKey> {
  try {
    const key = await crypto.subtle.importKey("raw", secret.key, { name: "HMAC", hash: secret.algorithm }, false, [
      "sign",
    ]);
    return { key, digits: secret.digits, period: secret.period };
  } finally {
    secret.key.fill(0);
  }
}

/** The number of the period that holds the instant (Unix time in milliseconds). */
export function totpCounter(period: number, unixMs: number): number {
  return Math.floor(unixMs / 1000 / period);
}

/** Whole seconds until the next code, from the period's length down to 1. */
export function totpSecondsLeft(period: number, unixMs: number): number {
  return period - (Math.floor(unixMs / 1000) % period);
}

/** The code of the period that holds the instant, with its leading zeros. */
export async function totpCode(key: TotpKey, unixMs: number): Promise<string> {
  const counter = totpCounter(key.period, unixMs);
  const message = new DataView(new ArrayBuffer(8));
  message.setUint32(0, Math.floor(counter / 2 ** 32));
  message.setUint32(4, counter >>> 0);
  const mac = new Uint8Array(await crypto.subtle.sign("HMAC", key.key, message));
  // Dynamic truncation (RFC 4226, section 5.3).
  const offset = (mac[mac.length - 1] ?? 0) & 0x0f;
  const binary = new DataView(mac.buffer).getUint32(offset) & 0x7fffffff;
  mac.fill(0);
  return String(binary % 10 ** key.digits).padStart(key.digits, "0");
}

/** "123 456", "1234 5678": two groups, the longer first, easier to read and type. */
export function groupTotpCode(code: string): string {
  const split = Math.ceil(code.length / 2);
  return `${code.slice(0, split)} ${code.slice(split)}`;
}
