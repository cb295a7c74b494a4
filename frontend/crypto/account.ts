import { base64ToBytes, bytesToBase64 } from "./base64";
import { zeroize } from "./bytes";
import { isCryptoError } from "./errors";
import { defaultKdfParams, type DerivedKeys, deriveKeys, generateKdfSalt, type KdfParams } from "./kdf";
import { deriveRecoveryKeys, formatRecoveryKey, generateRecoveryKey, wrapVaultKeyForRecovery } from "./recovery";
import { createVaultKey } from "./vault-key";

// The cores here are pure: the session and the account layer hand in the records and send the bodies.

/** The vault-key record as the service returns it (text fields, already shape-checked by the account layer). */
export interface VaultKeyRecord {
  wrappedVaultKey: string;
  wrapIv: string;
  wrapTag: string;
  kdfSalt: string;
  kdfParams: KdfParams;
}

export type SignUpLocale = "ar" | "en";

export interface SignUpBody {
  email: string;
  locale: SignUpLocale;
  authHash: string;
  kdfSalt: string;
  kdfParams: KdfParams;
  wrappedVaultKey: string;
  wrapIv: string;
  wrapTag: string;
}

export interface RecoveryKeyBody {
  authHash: string;
  recoveryWrappedVaultKey: string;
  recoveryWrapIv: string;
  recoveryWrapTag: string;
  recoveryAuthHash: string;
}

export type Failure = { ok: false; code: string };
export type Outcome<T> = { ok: true; data: T } | Failure;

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
export async function buildRecoveryKey(
  record: VaultKeyRecord,
  keys: DerivedKeys,
): Promise<Outcome<{ formatted: string; body: RecoveryKeyBody }>> {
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

// The ports below are the least the session and account layer must offer; they are wired when the session exists.

export interface SignUpPort<R> {
  signUp(body: SignUpBody): Promise<R>;
}

export interface VaultKeyPort {
  fetchVaultKey(): Promise<Outcome<VaultKeyRecord>>;
}

export async function submitSignUp<R>(
  session: SignUpPort<R>,
  email: string,
  password: string,
  locale: SignUpLocale,
): Promise<R> {
  return session.signUp(await buildSignUpBody(email, password, locale));
}

export async function fetchKeysForPassword(
  session: VaultKeyPort,
  password: string,
): Promise<{ ok: true; keys: DerivedKeys; meta: VaultKeyRecord } | Failure> {
  const fetched = await session.fetchVaultKey();
  if (!fetched.ok) return fetched;
  return { ok: true, keys: await deriveKeysForRecord(fetched.data, password), meta: fetched.data };
}

export async function createRecoveryKey(
  session: VaultKeyPort,
  password: string,
): Promise<Outcome<{ formatted: string; body: RecoveryKeyBody }>> {
  const fetched = await fetchKeysForPassword(session, password);
  if (!fetched.ok) return fetched;
  return buildRecoveryKey(fetched.meta, fetched.keys);
}
