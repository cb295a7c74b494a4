export type CryptoErrorCode = "invalid-input" | "kdf-params" | "decrypt-failed" | "invalid-item";

/** The one error type of the vault cryptography; callers map `code` to outcomes, the message is for developers. */
export class CryptoError extends Error {
  override readonly name = "CryptoError";
  readonly code: CryptoErrorCode;

  constructor(code: CryptoErrorCode, message: string) {
    super(message);
    this.code = code;
  }
}

/** A size check's failure, saying what arrived: "IV must be 12 bytes, got 16". */
export function sizeError(rule: string, actual: number): CryptoError {
  return new CryptoError("invalid-input", `${rule}, got ${String(actual)}`);
}

export function isCryptoError(value: unknown, code?: CryptoErrorCode): value is CryptoError {
  return value instanceof CryptoError && (code === undefined || value.code === code);
}
