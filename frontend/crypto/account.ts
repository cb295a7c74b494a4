import type { RecoveryKeyBody } from "../api/account";
import type { SignUpBody, SignUpLocale } from "../api/client";
import type { VaultKeyRecord } from "../api/schemas";
import { base64ToBytes, bytesToBase64 } from "./base64";
import { zeroize } from "./bytes";
import { isCryptoError } from "./errors";
import { defaultKdfParams, type DerivedKeys, deriveKeys, generateKdfSalt } from "./kdf";
import { deriveRecoveryKeys, formatRecoveryKey, generateRecoveryKey, wrapVaultKeyForRecovery } from "./recovery";
import { createVaultKey } from "./vault-key";

// The cores here are pure: the session's account steps hand in the records and send the bodies.

export interface CreatedRecoveryKey {
  /** The key's text for the user. */
  readonly formatted: string;
  readonly body: RecoveryKeyBody;
}

export type RecoveryKeyResult =
  { readonly ok: true; readonly data: CreatedRecoveryKey } | { readonly ok: false; readonly code: "wrong_password" };

/** Sign-up request: new salt, default parameters, keys from the password, a new vault key wrapped under them. */
export async function buildSignUpBody(email: string, password: string, locale: SignUpLocale): Promise<SignUpBody> {
  const salt = generateKdfSalt();
  const { encKey, authHash } = await deriveKeys(password, salt, defaultKdfParams);
  try {
    const vault = await createVaultKey(encKey);
    return {
      email: email.trim(),
      locale,
      authHash: bytesToBase64(authHash),
      kdfSalt: bytesToBase64(salt),
      kdfParams: { ...defaultKdfParams },
      wrappedVaultKey: bytesToBase64(vault.wrappedVaultKey),
      wrapIv: bytesToBase64(vault.wrapIv),
      wrapTag: bytesToBase64(vault.wrapTag),
    };
  } finally {
    zeroize(authHash);
  }
}

/** Keys of a typed password for an account whose vault-key record was just fetched. */
export async function deriveKeysForRecord(record: VaultKeyRecord, password: string): Promise<DerivedKeys> {
  return deriveKeys(password, base64ToBytes(record.kdfSalt), record.kdfParams);
}

/**
 * A new recovery key for the account: its text for the user and the body for the service. A vault key that
 * does not open under the typed password means the password was wrong.
 */
export async function buildRecoveryKey(record: VaultKeyRecord, keys: DerivedKeys): Promise<RecoveryKeyResult> {
  let recoveryAuthHash: Uint8Array | null = null;
  try {
    const recoveryKey = generateRecoveryKey();
    const formatted = formatRecoveryKey(recoveryKey);
    const derived = await deriveRecoveryKeys(recoveryKey);
    recoveryAuthHash = derived.recoveryAuthHash;
    const wrapped = {
      wrappedVaultKey: base64ToBytes(record.wrappedVaultKey),
      wrapIv: base64ToBytes(record.wrapIv),
      wrapTag: base64ToBytes(record.wrapTag),
    };
    let rewrapped;
    try {
      rewrapped = await wrapVaultKeyForRecovery(keys.encKey, wrapped, derived.recoveryWrapKey);
    } catch (error) {
      if (isCryptoError(error, "decrypt-failed")) return { ok: false, code: "wrong_password" };
      throw error;
    }
    return {
      ok: true,
      data: {
        formatted,
        body: {
          authHash: bytesToBase64(keys.authHash),
          recoveryWrappedVaultKey: bytesToBase64(rewrapped.recoveryWrappedVaultKey),
          recoveryWrapIv: bytesToBase64(rewrapped.recoveryWrapIv),
          recoveryWrapTag: bytesToBase64(rewrapped.recoveryWrapTag),
          recoveryAuthHash: bytesToBase64(recoveryAuthHash),
        },
      },
    };
  } finally {
    zeroize(keys.authHash);
    zeroize(recoveryAuthHash);
  }
}
