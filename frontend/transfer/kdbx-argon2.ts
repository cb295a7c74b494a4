// Argon2 for KeePass databases. The host's command derives only the account key's shape (Argon2id 1.3,
// a 16-byte salt, costs within the account bounds); KDBX files carry 32-byte salts and often ask for
// Argon2d, so most of them derive in this page's WebAssembly build of the same reference library.
import * as kdbxweb from "kdbxweb";
import { argon2id, argon2InPage, type Argon2Params, type Argon2Result } from "../crypto/argon2";
import { maxKdfParams, minKdfParams } from "../crypto/kdf";

const within = (params: Argon2Params): boolean =>
  (["memoryKib", "iterations", "parallelism"] as const).every(
    (key) => params[key] >= minKdfParams[key] && params[key] <= maxKdfParams[key],
  );

export function hostCanDerive(type: number, version: number, saltBytes: number, params: Argon2Params): boolean {
  return type === kdbxweb.CryptoEngine.Argon2TypeArgon2id && version === 0x13 && saltBytes === 16 && within(params);
}

export async function kdbxArgon2(
  password: ArrayBuffer,
  salt: ArrayBuffer,
  memoryKib: number,
  iterations: number,
  length: number,
  parallelism: number,
  type: kdbxweb.CryptoEngine.Argon2Type,
  version: kdbxweb.CryptoEngine.Argon2Version,
): Promise<ArrayBuffer> {
  if (length !== 32) throw new kdbxweb.KdbxError(kdbxweb.Consts.ErrorCodes.Unsupported, "argon2 length");
  const params = { memoryKib, iterations, parallelism };
  const key = new Uint8Array(password);
  const saltBytes = new Uint8Array(salt);
  let result: Argon2Result;
  try {
    result = hostCanDerive(type, version, saltBytes.length, params)
      ? await argon2id(key, saltBytes, params)
      : await argon2InPage(key, saltBytes, params, { type, version });
  } finally {
    key.fill(0);
  }
  if (!result.ok) throw new kdbxweb.KdbxError(kdbxweb.Consts.ErrorCodes.Unsupported, `argon2: ${result.reason}`);
  return result.tag.buffer.slice(result.tag.byteOffset, result.tag.byteOffset + result.tag.byteLength) as ArrayBuffer;
}

kdbxweb.CryptoEngine.setArgon2Impl(kdbxArgon2);
