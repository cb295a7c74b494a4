// Base32 (RFC 4648, section 6) as people write authenticator secrets: in either case, in groups
// separated by white space, with or without the "=" padding.
const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Characters of a final block of 8 that carry data, by how many of them there are: only these
// lengths can end an encoding (1, 3 and 6 characters would hold a partial byte).
const completeTails: ReadonlySet<number> = new Set([0, 2, 4, 5, 7]);

/** The bytes, or null when the text is not base32 (or holds no data at all). */
export function decodeBase32(text: string): Uint8Array<ArrayBuffer> | null {
  const compact = text.replace(/\s+/g, "").toUpperCase();
  const padding = /=*$/.exec(compact)?.[0].length ?? 0;
  const data = compact.slice(0, compact.length - padding);
  if (data === "" || !completeTails.has(data.length % 8)) return null;
  // Padding, when written, fills the last block exactly.
  if (padding > 0 && (compact.length % 8 !== 0 || padding >= 8)) return null;

  const out = new Uint8Array(Math.floor((data.length * 5) / 8));
  let buffer = 0;
  let bits = 0;
  let written = 0;
  for (const char of data) {
    const value = alphabet.indexOf(char);
    if (value < 0) return null;
    buffer = ((buffer << 5) | value) & 0xffff;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out[written++] = (buffer >> bits) & 0xff;
    }
  }
  // Bits left over past the last whole byte are dropped, as other authenticators do.
  return out;
}
