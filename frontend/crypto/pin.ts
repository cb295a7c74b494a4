import { concatBytes, encodeUtf8, randomBytes, zeroize } from "./bytes";
import { CryptoError, sizeError } from "./errors";
import { defaultKdfParams, deriveMasterKey, KDF_SALT_BYTES } from "./kdf";
import { type DataKey, hkdfBytes, hkdfWrapKey, type WrapKey } from "./keys";
import { labels } from "./labels";
import { KEY_BYTES, unwrapOrFail } from "./seal";
import { rewrapVaultKey, type WrappedVaultKey } from "./vault-key";

export const SERVER_SHARE_BYTES = 32;

/** Kept on this device only; `deviceId` exactly as the service sent it. */
export interface PinRecord {
  deviceId: string;
  pinSalt: Uint8Array;
  iv: Uint8Array;
  ciphertext: Uint8Array;
  tag: Uint8Array;
}

const PIN_FORM = /^[0-9]{4}$/;

function checkPinKey(pinKey: Uint8Array): void {
  if (pinKey.length !== 32) throw sizeError("PIN key must be 32 bytes", pinKey.length);
}

export function checkServerShare(serverShare: Uint8Array): void {
  if (serverShare.length !== SERVER_SHARE_BYTES) throw sizeError("Server share must be 32 bytes", serverShare.length);
}

export function generatePinSalt(): Uint8Array {
  return randomBytes(KDF_SALT_BYTES);
}

export async function derivePinKey(pin: string, pinSalt: Uint8Array): Promise<Uint8Array> {
  if (typeof pin !== "string" || !PIN_FORM.test(pin)) throw new CryptoError("invalid-input", "PIN must be 4 digits");
  return deriveMasterKey(pin, pinSalt, defaultKdfParams);
}

export async function derivePinAuth(pinKey: Uint8Array): Promise<Uint8Array> {
  checkPinKey(pinKey);
  return hkdfBytes(pinKey, labels.pinAuth);
}

export async function derivePinWrapKey(pinKey: Uint8Array, serverShare: Uint8Array): Promise<WrapKey> {
  checkPinKey(pinKey);
  checkServerShare(serverShare);
  const input = concatBytes(pinKey, serverShare);
  try {
    return await hkdfWrapKey(input, labels.pinWrap);
  } finally {
    zeroize(input);
  }
}

export async function wrapVaultKeyForPin(
  encKey: WrapKey,
  wrapped: WrappedVaultKey,
  pinWrapKey: WrapKey,
  deviceId: string,
  pinSalt: Uint8Array,
): Promise<PinRecord> {
  const blob = await rewrapVaultKey(
    encKey,
    wrapped,
    "Wrapped vault key must be 32 bytes",
    pinWrapKey,
    labels.vaultKeyPin(deviceId),
  );
  return { deviceId, pinSalt: pinSalt.slice(), iv: blob.iv, ciphertext: blob.ciphertext, tag: blob.tag };
}

export async function unwrapVaultKeyWithPin(pinWrapKey: WrapKey, record: PinRecord): Promise<DataKey> {
  if (record.ciphertext.length !== KEY_BYTES) throw sizeError("PIN blob must be 32 bytes", record.ciphertext.length);
  return unwrapOrFail(
    pinWrapKey,
    record,
    encodeUtf8(labels.vaultKeyPin(record.deviceId)),
    false,
    "Could not unwrap the vault key with this PIN",
  );
}

export const pin = {
  generatePinSalt,
  derivePinKey,
  derivePinAuth,
  derivePinWrapKey,
  wrapVaultKeyForPin,
  unwrapVaultKeyWithPin,
} as const;
