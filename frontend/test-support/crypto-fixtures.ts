import { randomBytes } from "../crypto/bytes";
import { CryptoError, type CryptoErrorCode } from "../crypto/errors";
import { deriveKeysFromMasterKey } from "../crypto/kdf";
import type { DataKey } from "../crypto/keys";
import { createVaultKey } from "../crypto/vault-key";

export const hex = (text: string): Uint8Array => Uint8Array.from(Buffer.from(text, "hex"));
export const toHex = (bytes: Uint8Array): string => Buffer.from(bytes).toString("hex");

export type Failure = { code: CryptoErrorCode; message: string } | { other: string } | null;

function describeError(error: unknown): Failure {
  if (error instanceof CryptoError && error.name === "CryptoError") return { code: error.code, message: error.message };
  return { other: String(error) };
}

/** What a call threw, as {code, message} for a CryptoError; null when it did not throw. */
export function syncFailure(call: () => unknown): Failure {
  try {
    call();
    return null;
  } catch (error) {
    return describeError(error);
  }
}

export async function failure(promise: Promise<unknown>): Promise<Failure> {
  try {
    await promise;
    return null;
  } catch (error) {
    return describeError(error);
  }
}

export const err = (code: CryptoErrorCode, message: string): Failure => ({ code, message });

export function flipBit(bytes: Uint8Array, index = 0): Uint8Array {
  const copy = bytes.slice();
  copy[index] = copy[index]! ^ 1;
  return copy;
}

/** Keys from a random master key: the key hierarchy without paying for Argon2id. */
export async function fastAccount() {
  const keys = await deriveKeysFromMasterKey(randomBytes(32));
  const vault = await createVaultKey(keys.encKey);
  return { ...keys, ...vault };
}

export async function testDataKey(raw: Uint8Array = randomBytes(32)): Promise<DataKey> {
  return (await crypto.subtle.importKey("raw", Uint8Array.from(raw), "AES-GCM", false, [
    "encrypt",
    "decrypt",
  ])) as DataKey;
}
