import { maxKdfParams, minKdfParams, type KdfParams } from "../host-commands";
import { argon2id } from "./argon2";
import { encodeUtf8, randomBytes, zeroize } from "./bytes";
import { CryptoError } from "./errors";
import { hkdfBytes, hkdfWrapKey, type WrapKey } from "./keys";
import { labels } from "./labels";

// The bounds come from the host's command table, so that the host checks the same numbers.
export { maxKdfParams, minKdfParams, type KdfParams };

export const defaultKdfParams: Readonly<KdfParams> = Object.freeze({ memoryKib: 65536, iterations: 3, parallelism: 1 });

export const KDF_SALT_BYTES = 16;
export const MASTER_KEY_BYTES = 32;

export interface DerivedKeys {
  encKey: WrapKey;
  /** 32 bytes; the caller zeroes it once encoded. */
  authHash: Uint8Array;
}

const PARAM_ORDER = ["memoryKib", "iterations", "parallelism"] as const;

/** The value as the error shows it; the host writes the same form. */
function arrived(value: unknown): string {
  if (value === undefined) return "nothing";
  return typeof value === "number" ? String(value) : JSON.stringify(value);
}

/** The service's parameters are checked like our own: a hostile answer must not choose the work factor. */
export function checkKdfParams(params: KdfParams): void {
  for (const name of PARAM_ORDER) {
    const value: unknown = (params as Partial<KdfParams> | null | undefined)?.[name];
    if (
      !Number.isSafeInteger(value) ||
      (value as number) < minKdfParams[name] ||
      (value as number) > maxKdfParams[name]
    ) {
      throw new CryptoError("kdf-params", `KDF parameter "${name}" is out of range, got ${arrived(value)}`);
    }
  }
}

export function generateKdfSalt(): Uint8Array {
  return randomBytes(KDF_SALT_BYTES);
}

export async function deriveMasterKey(password: string, salt: Uint8Array, params: KdfParams): Promise<Uint8Array> {
  checkKdfParams(params);
  if (typeof password !== "string" || password.length === 0) {
    throw new CryptoError("invalid-input", "Master password is empty");
  }
  if (salt.length !== KDF_SALT_BYTES) {
    throw new CryptoError(
      "invalid-input",
      `KDF salt must be ${String(KDF_SALT_BYTES)} bytes, got ${String(salt.length)}`,
    );
  }
  const encoded = encodeUtf8(password.normalize("NFKC"));
  try {
    const result = await argon2id(encoded, salt, params);
    if (!result.ok) throw new CryptoError("kdf-params", `Argon2id failed: ${result.reason}`);
    return result.tag;
  } finally {
    zeroize(encoded);
  }
}

export async function deriveKeysFromMasterKey(masterKey: Uint8Array): Promise<DerivedKeys> {
  try {
    if (masterKey.length !== MASTER_KEY_BYTES) {
      throw new CryptoError(
        "invalid-input",
        `Master key must be ${String(MASTER_KEY_BYTES)} bytes, got ${String(masterKey.length)}`,
      );
    }
    const encKey = await hkdfWrapKey(masterKey, labels.enc);
    const authHash = await hkdfBytes(masterKey, labels.auth);
    return { encKey, authHash };
  } finally {
    zeroize(masterKey);
  }
}

export async function deriveKeys(
  password: string,
  kdfSalt: Uint8Array,
  params: KdfParams = defaultKdfParams,
): Promise<DerivedKeys> {
  return deriveKeysFromMasterKey(await deriveMasterKey(password, kdfSalt, params));
}
