import { encodeUtf8 } from "./bytes";
import { CryptoError, sizeError } from "./errors";
import { AES_GCM, type DataKey, type WrapKey, usagesFor } from "./keys";
import { labels } from "./labels";
import { checkBlobSizes, KEY_BYTES, type SealedBlob, unwrapKeyBytes, unwrapOrFail, wrapKeyBytes } from "./seal";

export interface WrappedVaultKey {
  wrappedVaultKey: Uint8Array;
  wrapIv: Uint8Array;
  wrapTag: Uint8Array;
}

export interface CreatedVaultKey extends WrappedVaultKey {
  vaultKey: DataKey;
}

const UNWRAP_FAILED = "Could not unwrap the vault key";

function asBlob(record: WrappedVaultKey): SealedBlob {
  return { iv: record.wrapIv, ciphertext: record.wrappedVaultKey, tag: record.wrapTag };
}

export async function createVaultKey(encKey: WrapKey): Promise<CreatedVaultKey> {
  // Extractable only so it can be wrapped once; it is dropped and the key in use comes out of the wrapped form.
  const fresh = await crypto.subtle.generateKey(AES_GCM, true, usagesFor("data"));
  const blob = await wrapKeyBytes(encKey, fresh, encodeUtf8(labels.vaultKey));
  const wrapped = { wrappedVaultKey: blob.ciphertext, wrapIv: blob.iv, wrapTag: blob.tag };
  return { vaultKey: await unwrapVaultKey(encKey, wrapped), ...wrapped };
}

export async function unwrapVaultKey(encKey: WrapKey, record: WrappedVaultKey): Promise<DataKey> {
  if (record.wrappedVaultKey.length !== KEY_BYTES) {
    throw sizeError("Wrapped vault key must be 32 bytes", record.wrappedVaultKey.length);
  }
  const blob = asBlob(record);
  checkBlobSizes(blob);
  try {
    return await unwrapKeyBytes(encKey, blob, encodeUtf8(labels.vaultKey), "data", false);
  } catch {
    throw new CryptoError("decrypt-failed", UNWRAP_FAILED);
  }
}

/**
 * The re-wrap path shared by recovery, PIN and authenticator: the account's wrapped vault key is opened as an
 * extractable key only for the next wrap and never returned.
 */
export async function rewrapVaultKey(
  encKey: WrapKey,
  record: WrappedVaultKey,
  sizeMessage: string,
  wrapKey: WrapKey,
  label: string,
): Promise<SealedBlob> {
  if (record.wrappedVaultKey.length !== KEY_BYTES) throw sizeError(sizeMessage, record.wrappedVaultKey.length);
  const exportable = await unwrapOrFail(encKey, asBlob(record), encodeUtf8(labels.vaultKey), true, UNWRAP_FAILED);
  return wrapKeyBytes(wrapKey, exportable, encodeUtf8(label));
}
