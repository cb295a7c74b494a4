import { decodeUtf8, encodeUtf8, zeroize } from "./bytes";
import { CryptoError } from "./errors";
import type { DataKey } from "./keys";
import { openBlob, type SealedBlob, sealBlob } from "./seal";

/** Seals a text, zeroing its UTF-8 bytes whatever happens. */
export async function sealText(key: DataKey, text: string, label: string): Promise<SealedBlob> {
  const bytes = encodeUtf8(text);
  try {
    return await sealBlob(key, bytes, encodeUtf8(label));
  } finally {
    zeroize(bytes);
  }
}

/** Opens a blob and parses its UTF-8 JSON; bad UTF-8 or JSON is the caller's "invalid-item" message. */
export async function openJson(
  key: DataKey,
  blob: SealedBlob,
  label: string,
  invalidMessage: string,
): Promise<unknown> {
  const plaintext = await openBlob(key, blob, encodeUtf8(label));
  try {
    return JSON.parse(decodeUtf8(plaintext)) as unknown;
  } catch {
    throw new CryptoError("invalid-item", invalidMessage);
  } finally {
    zeroize(plaintext);
  }
}

/** Opens a blob holding a UTF-8 text. */
export async function openText(key: DataKey, blob: SealedBlob, label: string): Promise<string> {
  const plaintext = await openBlob(key, blob, encodeUtf8(label));
  try {
    return decodeUtf8(plaintext);
  } finally {
    zeroize(plaintext);
  }
}
