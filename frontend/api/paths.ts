// Path building: the account-path guard, ids as URI components and decimal integers.

const accountPaths: readonly RegExp[] = [
  /^\/api\/account\/(recovery|recovery-key|recovery-email|preferences|delete)$/,
  /^\/api\/account\/2fa(\/(disable|email-code|totp\/setup|totp\/confirm))?$/,
  /^\/api\/devices(\/[0-9a-f-]{36})?$/,
  /^\/api\/auth\/vault-key$/,
];

/** Whether the generic account operation may send a request to this path. */
export function isAccountPath(path: string): boolean {
  return accountPaths.some((pattern) => pattern.test(path));
}

/** An id as one URI path segment; undefined when it cannot be encoded (a lone surrogate). */
export function pathSegment(id: string): string | undefined {
  try {
    return encodeURIComponent(id);
  } catch {
    return undefined;
  }
}

/** A safe integer in plain decimal; undefined for anything else. */
export function decimal(value: number): string | undefined {
  return Number.isSafeInteger(value) ? String(value) : undefined;
}
