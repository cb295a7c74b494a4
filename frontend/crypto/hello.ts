import { concatBytes, encodeUtf8, zeroize } from "./bytes";
import { CryptoError } from "./errors";
import { type DataKey, hkdfBytes, hkdfWrapKey, type WrapKey } from "./keys";
import { labels } from "./labels";
import { checkServerShare } from "./pin";
import { KEY_BYTES, unwrapOrFail } from "./seal";
import { rewrapVaultKey, type WrappedVaultKey } from "./vault-key";

/** Kept on this device only; `deviceId` in lower case. */
export interface HelloRecord {
  deviceId: string;
  iv: Uint8Array;
  ciphertext: Uint8Array;
  tag: Uint8Array;
}

const MIN_SIGNATURE_BYTES = 32;

/** The bytes the authenticator signs; the same device gives the same bytes whatever the id's letter case. */
export function challenge(deviceId: string): Uint8Array {
  return encodeUtf8(labels.helloChallenge(deviceId.toLowerCase()));
}

export async function deriveWrapKey(signature: Uint8Array, serverShare: Uint8Array): Promise<WrapKey> {
  if (signature.length < MIN_SIGNATURE_BYTES) throw new CryptoError("invalid-input", "Hello signature is too short");
  checkServerShare(serverShare);
  let signatureKey: Uint8Array | null = null;
  let input: Uint8Array | null = null;
  try {
    signatureKey = await hkdfBytes(signature, labels.helloKey);
    input = concatBytes(signatureKey, serverShare);
    return await hkdfWrapKey(input, labels.helloWrap);
  } finally {
    zeroize(signatureKey);
    zeroize(input);
  }
}

export async function wrap(
  encKey: WrapKey,
  wrapped: WrappedVaultKey,
  helloWrapKey: WrapKey,
  deviceId: string,
): Promise<HelloRecord> {
  const id = deviceId.toLowerCase();
  const blob = await rewrapVaultKey(
    encKey,
    wrapped,
    "Wrapped vault key must be 32 bytes",
    helloWrapKey,
    labels.vaultKeyHello(id),
  );
  return { deviceId: id, iv: blob.iv, ciphertext: blob.ciphertext, tag: blob.tag };
}

export async function unwrap(helloWrapKey: WrapKey, record: HelloRecord): Promise<DataKey> {
  if (record.ciphertext.length !== KEY_BYTES) throw new CryptoError("invalid-input", "Hello blob has the wrong size");
  return unwrapOrFail(
    helloWrapKey,
    record,
    encodeUtf8(labels.vaultKeyHello(record.deviceId.toLowerCase())),
    false,
    "Could not unwrap the vault key with Windows Hello",
  );
}

export const hello = { challenge, deriveWrapKey, wrap, unwrap } as const;
