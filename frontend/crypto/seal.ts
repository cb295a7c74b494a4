import { bufferSource, concatBytes, randomBytes } from "./bytes";
import { CryptoError, sizeError } from "./errors";
import { AES_GCM, type DataKey, type KeyUse, type WrapKey, usagesFor } from "./keys";

export const IV_BYTES = 12;
export const TAG_BYTES = 16;
export const KEY_BYTES = 32;

/** AES-256-GCM output, its three parts always kept apart. */
export interface SealedBlob {
  iv: Uint8Array;
  ciphertext: Uint8Array;
  tag: Uint8Array;
}

function gcm(iv: Uint8Array, additionalData: Uint8Array): AesGcmParams {
  return { name: "AES-GCM", iv: bufferSource(iv), additionalData: bufferSource(additionalData), tagLength: 128 };
}

function split(iv: Uint8Array, output: ArrayBuffer): SealedBlob {
  const bytes = new Uint8Array(output);
  if (bytes.length < TAG_BYTES) throw new CryptoError("invalid-input", "Sealed data is shorter than the tag");
  return { iv, ciphertext: bytes.slice(0, bytes.length - TAG_BYTES), tag: bytes.slice(bytes.length - TAG_BYTES) };
}

/** Size errors come first and stay "invalid-input", so damaged records are told apart from wrong keys. */
export function checkBlobSizes(blob: SealedBlob): void {
  if (blob.iv.length !== IV_BYTES) throw sizeError("IV must be 12 bytes", blob.iv.length);
  if (blob.tag.length !== TAG_BYTES) throw sizeError("Tag must be 16 bytes", blob.tag.length);
}

function checkBytes(value: unknown, what: string): void {
  if (!(value instanceof Uint8Array)) throw new CryptoError("invalid-input", `${what} must be bytes`);
}

/** A key that cannot seal is the caller's mistake, told as such rather than as WebCrypto's own error. */
function checkSealingKey(key: unknown): void {
  const usable =
    key instanceof CryptoKey &&
    key.type === "secret" &&
    key.algorithm.name === AES_GCM.name &&
    key.usages.includes("encrypt");
  if (!usable) throw new CryptoError("invalid-input", "Key must be an AES-GCM key that may encrypt");
}

export async function sealBlob(key: DataKey, plaintext: Uint8Array, additionalData: Uint8Array): Promise<SealedBlob> {
  checkSealingKey(key);
  checkBytes(plaintext, "Plaintext");
  checkBytes(additionalData, "Additional data");
  const iv = randomBytes(IV_BYTES);
  const output = await crypto.subtle.encrypt(gcm(iv, additionalData), key, bufferSource(plaintext));
  return split(iv, output);
}

export async function openBlob(key: DataKey, blob: SealedBlob, additionalData: Uint8Array): Promise<Uint8Array> {
  checkBlobSizes(blob);
  const joined = bufferSource(concatBytes(blob.ciphertext, blob.tag));
  try {
    return new Uint8Array(await crypto.subtle.decrypt(gcm(blob.iv, additionalData), key, joined));
  } catch {
    throw new CryptoError("decrypt-failed", "Decryption failed");
  }
}

/** Seals the 32 raw bytes of an extractable AES-256 key; the bytes stay inside WebCrypto. */
export async function wrapKeyBytes(wrapKey: WrapKey, key: CryptoKey, additionalData: Uint8Array): Promise<SealedBlob> {
  const iv = randomBytes(IV_BYTES);
  const output = await crypto.subtle.wrapKey("raw", key, wrapKey, gcm(iv, additionalData));
  return split(iv, output);
}

export async function unwrapKeyBytes(
  wrapKey: WrapKey,
  blob: SealedBlob,
  additionalData: Uint8Array,
  use: "data",
  extractable: boolean,
): Promise<DataKey>;
export async function unwrapKeyBytes(
  wrapKey: WrapKey,
  blob: SealedBlob,
  additionalData: Uint8Array,
  use: "wrap",
  extractable: boolean,
): Promise<WrapKey>;
export async function unwrapKeyBytes(
  wrapKey: WrapKey,
  blob: SealedBlob,
  additionalData: Uint8Array,
  use: KeyUse,
  extractable: boolean,
): Promise<DataKey | WrapKey> {
  checkBlobSizes(blob);
  const joined = bufferSource(concatBytes(blob.ciphertext, blob.tag));
  try {
    const key = await crypto.subtle.unwrapKey(
      "raw",
      joined,
      wrapKey,
      gcm(blob.iv, additionalData),
      AES_GCM,
      extractable,
      usagesFor(use),
    );
    return use === "wrap" ? (key as WrapKey) : (key as DataKey);
  } catch {
    throw new CryptoError("decrypt-failed", "Decryption failed");
  }
}

/** Unwraps and maps every failure, size errors included, to the caller's own message. */
export async function unwrapOrFail(
  wrapKey: WrapKey,
  blob: SealedBlob,
  additionalData: Uint8Array,
  extractable: boolean,
  message: string,
): Promise<DataKey> {
  try {
    return await unwrapKeyBytes(wrapKey, blob, additionalData, "data", extractable);
  } catch {
    throw new CryptoError("decrypt-failed", message);
  }
}
