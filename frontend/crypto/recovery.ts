import { randomBytes, zeroize } from "./bytes";
import { CryptoError } from "./errors";
import { hkdfBytes, hkdfWrapKey, type WrapKey } from "./keys";
import { labels } from "./labels";
import { rewrapVaultKey, type WrappedVaultKey } from "./vault-key";

export const RECOVERY_KEY_BYTES = 32;
// Crockford's base-32: no I, L, O or U, so the key survives being read aloud or copied by hand.
const ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

export interface RecoveryKeys {
  recoveryWrapKey: WrapKey;
  /** 32 bytes; the caller zeroes it once encoded. */
  recoveryAuthHash: Uint8Array;
}

export interface RecoveryWrappedVaultKey {
  recoveryWrappedVaultKey: Uint8Array;
  recoveryWrapIv: Uint8Array;
  recoveryWrapTag: Uint8Array;
}

function checkSize(key: Uint8Array): void {
  if (key.length !== RECOVERY_KEY_BYTES) throw new CryptoError("invalid-input", "Recovery key must be 32 bytes");
}

export function generateRecoveryKey(): Uint8Array {
  return randomBytes(RECOVERY_KEY_BYTES);
}

/** 52 characters of 5 bits (the last one carries the final bit and four zero bits), in 13 groups of 4. */
export function formatRecoveryKey(key: Uint8Array): string {
  checkSize(key);
  let chars = "";
  let buffer = 0;
  let bits = 0;
  for (const byte of key) {
    buffer = ((buffer << 8) | byte) & 0xfff;
    bits += 8;
    while (bits >= 5) {
      chars += ALPHABET.charAt((buffer >> (bits - 5)) & 31);
      bits -= 5;
    }
  }
  if (bits > 0) chars += ALPHABET.charAt((buffer << (5 - bits)) & 31);
  return (chars.match(/.{4}/g) ?? []).join("-");
}

export async function deriveRecoveryKeys(key: Uint8Array): Promise<RecoveryKeys> {
  try {
    checkSize(key);
    const recoveryWrapKey = await hkdfWrapKey(key, labels.recoveryWrap);
    const recoveryAuthHash = await hkdfBytes(key, labels.recoveryAuth);
    return { recoveryWrapKey, recoveryAuthHash };
  } finally {
    zeroize(key);
  }
}

export async function wrapVaultKeyForRecovery(
  encKey: WrapKey,
  wrapped: WrappedVaultKey,
  recoveryWrapKey: WrapKey,
): Promise<RecoveryWrappedVaultKey> {
  const blob = await rewrapVaultKey(
    encKey,
    wrapped,
    "Wrapped key must be 32 bytes",
    recoveryWrapKey,
    labels.vaultKeyRecovery,
  );
  return { recoveryWrappedVaultKey: blob.ciphertext, recoveryWrapIv: blob.iv, recoveryWrapTag: blob.tag };
}
