import { randomBytes } from "./bytes";
import { CryptoError } from "./errors";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

/** Any-version UUID as the service's record schemas accept it (either case, plus the nil and max forms). */
const UUID_ANY =
  /^([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-8][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}|00000000-0000-0000-0000-000000000000|ffffffff-ffff-ffff-ffff-ffffffffffff)$/;

export function isUuid(value: unknown): value is string {
  return typeof value === "string" && UUID_ANY.test(value);
}

function v4OrThrow(value: string, message: string): string {
  const id = typeof value === "string" ? value.toLowerCase() : "";
  if (!UUID_V4.test(id)) throw new CryptoError("invalid-input", message);
  return id;
}

export function normaliseItemId(id: string): string {
  return v4OrThrow(id, "Item id must be a UUID v4");
}

export function normaliseCollectionId(id: string): string {
  return v4OrThrow(id, "Collection id must be a UUID v4");
}

export function newItemId(): string {
  const b = randomBytes(16);
  // Version 4 and the RFC 4122 variant; randomBytes(16) always has both bytes.
  b[6] = ((b[6] ?? 0) & 0x0f) | 0x40;
  b[8] = ((b[8] ?? 0) & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
