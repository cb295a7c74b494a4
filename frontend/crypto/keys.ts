import { bufferSource, encodeUtf8 } from "./bytes";

declare const wrapBrand: unique symbol;
declare const dataBrand: unique symbol;
declare const privateBrand: unique symbol;

/** AES-256-GCM key that only wraps and unwraps other keys. */
export type WrapKey = CryptoKey & { readonly [wrapBrand]: true };
/** AES-256-GCM key that only seals and opens data. */
export type DataKey = CryptoKey & { readonly [dataBrand]: true };
/** P-256 private key that can only derive ECDH secrets. */
export type SharingPrivateKey = CryptoKey & { readonly [privateBrand]: true };

export type KeyUse = "wrap" | "data";

export const AES_GCM = { name: "AES-GCM", length: 256 } as const;

export function usagesFor(use: KeyUse): KeyUsage[] {
  return use === "wrap" ? ["wrapKey", "unwrapKey"] : ["encrypt", "decrypt"];
}

async function hkdfBase(inputKey: Uint8Array): Promise<CryptoKey> {
  return crypto.subtle.importKey("raw", bufferSource(inputKey), "HKDF", false, ["deriveBits", "deriveKey"]);
}

/** Labels are text; byte info exists for the published test vectors. */
function hkdfParams(salt: Uint8Array, info: string | Uint8Array): HkdfParams {
  const infoBytes = typeof info === "string" ? encodeUtf8(info) : info;
  return { name: "HKDF", hash: "SHA-256", salt: bufferSource(salt), info: bufferSource(infoBytes) };
}

/** HKDF-SHA-256 to bytes; the caller owns (and zeroes) the result. */
export async function hkdfBytes(
  inputKey: Uint8Array,
  info: string | Uint8Array,
  length = 32,
  salt: Uint8Array = new Uint8Array(0),
): Promise<Uint8Array> {
  const base = await hkdfBase(inputKey);
  return new Uint8Array(await crypto.subtle.deriveBits(hkdfParams(salt, info), base, length * 8));
}

/** HKDF-SHA-256 straight into a non-extractable AES-256 wrap key: the derived bytes never reach script. */
export async function hkdfWrapKey(
  inputKey: Uint8Array,
  info: string,
  salt: Uint8Array = new Uint8Array(0),
): Promise<WrapKey> {
  const base = await hkdfBase(inputKey);
  const key = await crypto.subtle.deriveKey(hkdfParams(salt, info), base, AES_GCM, false, usagesFor("wrap"));
  return key as WrapKey;
}
