// Reuse is found by comparing keyed digests, never passwords: the key is random, made for one open
// vault and never leaves WebCrypto, so a digest says nothing outside that vault's session.

export type DigestKey = CryptoKey;

export function newDigestKey(): Promise<DigestKey> {
  return crypto.subtle.generateKey({ name: "HMAC", hash: "SHA-256" }, false, ["sign"]);
}

const hex = (bytes: Uint8Array): string => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");

export async function passwordDigest(key: DigestKey, password: string): Promise<string> {
  const bytes = new TextEncoder().encode(password);
  try {
    return hex(new Uint8Array(await crypto.subtle.sign("HMAC", key, bytes)));
  } finally {
    bytes.fill(0);
  }
}
