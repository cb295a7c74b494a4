// The JSON of the host store's three entries, and the rule each must pass when read back. An
// entry that fails its rule is treated as absent: a damaged or foreign record is never used.
import { base64ToBytes, bytesToBase64 } from "../crypto/base64";
import type { HelloRecord } from "../crypto/hello";
import { isUuid } from "../crypto/ids";
import type { PinRecord } from "../crypto/pin";
import type { StoredSession } from "./types";
import { readJson } from "../api/json";

const desktopToken = /^nvd_[A-Za-z0-9_-]{43}$/;
export const maxEmailLength = 254;

/** Parsed JSON object with exactly the given members, or null. */
function exactObject(text: unknown, members: readonly string[]): Record<string, unknown> | null {
  const value = readJson(text);
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const keys = Object.keys(value);
  if (keys.length !== members.length || !members.every((member) => Object.hasOwn(value, member))) return null;
  return value as Record<string, unknown>;
}

export function isEmailText(value: unknown): value is string {
  return typeof value === "string" && Array.from(value).length <= maxEmailLength;
}

/** Strict Base64 of exactly `size` bytes (any size when omitted), or null. */
function bytesOf(value: unknown, size?: number): Uint8Array | null {
  if (typeof value !== "string") return null;
  try {
    const bytes = base64ToBytes(value);
    return size === undefined || bytes.length === size ? bytes : null;
  } catch {
    return null;
  }
}

export function readSessionEntry(text: unknown): StoredSession | null {
  const value = exactObject(text, ["token", "email", "deviceId"]);
  if (value === null) return null;
  const { token, email, deviceId } = value;
  if (typeof token !== "string" || !desktopToken.test(token) || !isEmailText(email) || !isUuid(deviceId)) return null;
  return { token, email, deviceId };
}

export function sessionEntryText(session: StoredSession): string {
  return JSON.stringify({ token: session.token, email: session.email, deviceId: session.deviceId });
}

/** A well-formed PIN record of whichever device it names. */
export function readPinEntry(text: unknown): PinRecord | null {
  const value = exactObject(text, ["deviceId", "pinSalt", "iv", "ciphertext", "tag"]);
  if (value === null || !isUuid(value.deviceId)) return null;
  const pinSalt = bytesOf(value.pinSalt);
  const iv = bytesOf(value.iv);
  const ciphertext = bytesOf(value.ciphertext);
  const tag = bytesOf(value.tag);
  if (pinSalt === null || iv === null || ciphertext === null || tag === null) return null;
  return { deviceId: value.deviceId, pinSalt, iv, ciphertext, tag };
}

/** The PIN record for `deviceId`, compared as text: another letter case is another device. */
export function readPinEntryFor(text: unknown, deviceId: string): PinRecord | null {
  const record = readPinEntry(text);
  return record !== null && record.deviceId === deviceId ? record : null;
}

export function pinEntryText(record: PinRecord): string {
  return JSON.stringify({
    deviceId: record.deviceId,
    pinSalt: bytesToBase64(record.pinSalt),
    iv: bytesToBase64(record.iv),
    ciphertext: bytesToBase64(record.ciphertext),
    tag: bytesToBase64(record.tag),
  });
}

/** The authenticator record for `deviceId`, which it names in lower case. */
export function readHelloEntryFor(text: unknown, deviceId: string): HelloRecord | null {
  const value = exactObject(text, ["deviceId", "iv", "ciphertext", "tag"]);
  if (value === null || !isUuid(value.deviceId) || value.deviceId !== deviceId.toLowerCase()) return null;
  const iv = bytesOf(value.iv, 12);
  const ciphertext = bytesOf(value.ciphertext, 32);
  const tag = bytesOf(value.tag, 16);
  if (iv === null || ciphertext === null || tag === null) return null;
  return { deviceId: value.deviceId, iv, ciphertext, tag };
}

export function helloEntryText(record: HelloRecord): string {
  return JSON.stringify({
    deviceId: record.deviceId,
    iv: bytesToBase64(record.iv),
    ciphertext: bytesToBase64(record.ciphertext),
    tag: bytesToBase64(record.tag),
  });
}
