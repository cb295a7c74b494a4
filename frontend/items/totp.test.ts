import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { decodeBase32 } from "./base32";
import {
  groupTotpCode,
  importTotpKey,
  readTotpSecret,
  totpCode,
  totpSecondsLeft,
  type TotpAlgorithm,
  type TotpSecret,
} from "./totp";

// "The quick brown fox jumps over the lazy dog": 43 bytes, so the last block is padded.
const fox = "KRUGKIDROVUWG2ZAMJZG653OEBTG66BANJ2W24DTEBXXMZLSEB2GQZJANRQXU6JAMRXWO===";
const hex = (bytes: Uint8Array | null | undefined) =>
  bytes === null || bytes === undefined ? bytes : Buffer.from(bytes).toString("hex");
const ascii = (text: string) => new TextEncoder().encode(text);

async function codeAt(secret: TotpSecret, unixSeconds: number): Promise<string> {
  return totpCode(await importTotpKey(secret), unixSeconds * 1000);
}

describe("TOTP codes", () => {
  // RFC 6238, Appendix B: the seed is "1234567890" repeated to the hash's length; 8 digits, 30 s.
  const seeds: Record<TotpAlgorithm, string> = {
    "SHA-1": "12345678901234567890",
    "SHA-256": "12345678901234567890123456789012",
    "SHA-512": "1234567890123456789012345678901234567890123456789012345678901234",
  };
  const vectors: readonly [number, string, string, string][] = [
    [59, "94287082", "46119246", "90693936"],
    [1111111109, "07081804", "68084774", "25091201"],
    [1111111111, "14050471", "67062674", "99943326"],
    [1234567890, "89005924", "91819424", "93441116"],
    [2000000000, "69279037", "90698825", "38618901"],
    [20000000000, "65353130", "77737706", "47863826"],
  ];
  it.each(vectors)("match RFC 6238 at %i s", async (time, sha1, sha256, sha512) => {
    const expected: Record<TotpAlgorithm, string> = { "SHA-1": sha1, "SHA-256": sha256, "SHA-512": sha512 };
    for (const algorithm of ["SHA-1", "SHA-256", "SHA-512"] as const) {
      const secret = { key: ascii(seeds[algorithm]), algorithm, digits: 8, period: 30 };
      expect(await codeAt(secret, time), algorithm).toBe(expected[algorithm]);
    }
  });

  it("keep leading zeros and count seconds left down to 1", async () => {
    const secret = { key: ascii(seeds["SHA-1"]), algorithm: "SHA-1", digits: 6, period: 30 } as const;
    expect(await codeAt(secret, 1111111109)).toBe("081804");
    expect([0, 29_999, 30_000, 59_000].map((ms) => totpSecondsLeft(30, ms))).toEqual([30, 1, 30, 1]);
  });

  it("wipe the raw secret once the key object exists", async () => {
    const secret = { key: ascii(seeds["SHA-1"]), algorithm: "SHA-1", digits: 6, period: 30 } as const;
    await importTotpKey(secret);
    expect(secret.key.every((byte) => byte === 0)).toBe(true);
  });

  it.each([
    ["123456", "123 456"],
    ["1234567", "1234 567"],
    ["12345678", "1234 5678"],
  ])("group %s as %s", (code, grouped) => {
    expect(groupTotpCode(code)).toBe(grouped);
  });
});

describe("base32 secrets", () => {
  // "foobar" and its prefixes are RFC 4648's own test vectors (section 10).
  it.each([
    ["MY", "66"],
    ["MY======", "66"],
    ["MZXQ", "666f"],
    ["MZXQ====", "666f"],
    ["MZXW6", "666f6f"],
    ["MZXW6===", "666f6f"],
    ["MZXW6YQ", "666f6f62"],
    ["MZXW6YQ=", "666f6f62"],
    ["MZXW6YTB", "666f6f6261"],
    ["MZXW6YTBOI", "666f6f626172"],
    ["MZXW6YTBOI======", "666f6f626172"],
    ["mzxw6ytboi", "666f6f626172"],
    ["mzxw 6ytb oi", "666f6f626172"],
    ["  MZXW\t6YTB\nOI  ", "666f6f626172"],
    ["MzXw6YtBoI", "666f6f626172"],
  ])("reads %j", (text, bytes) => {
    expect(hex(decodeBase32(text))).toBe(bytes);
  });

  it.each([
    ["empty", ""],
    ["only spaces", "   "],
    ["only padding", "========"],
    ["a digit outside the alphabet", "MZXW6YT1"],
    ["zero", "MZXW6YT0"],
    ["eight", "MZXW6YT8"],
    ["punctuation", "MZXW6-YTB"],
    ["a letter from another script", "MZXW6YTBأ"],
    ["one data character in the last block", "MZXW6YTBM"],
    ["three data characters in the last block", "MZX"],
    ["six data characters in the last block", "MZXW6Y"],
    ["padding short of the block", "MZXW6=="],
    ["padding past the block", "MZXW6YQ=========="],
    ["padding in the middle", "MZ=XW6YQ"],
    ["padding after a full block", "MZXW6YTB========"],
  ])("refuses %s", (_case, text) => {
    expect(decodeBase32(text)).toBeNull();
  });
});

describe("stored two-step secrets", () => {
  const key = "JBSWY3DPEHPK3PXP";
  const keyHex = "48656c6c6f21deadbeef";
  const read = (text: string) => {
    const secret = readTotpSecret(text);
    return secret === null ? null : { ...secret, key: hex(secret.key) };
  };
  const standard = { key: keyHex, algorithm: "SHA-1", digits: 6, period: 30 };
  const address = (query: string) => `otpauth://totp/Example:sara@example.com?secret=${key}${query}`;

  it.each([
    ["a bare secret", key, standard],
    ["a bare secret in lower case with spaces", "jbsw y3dp ehpk 3pxp", standard],
    ["a bare secret with padding", "MZXW6YTBOI======", { ...standard, key: "666f6f626172" }],
    ["an address with defaults", address(""), standard],
    ["an address with spaces around it", `  ${address("")}\n`, standard],
    ["an address in capitals", `OTPAUTH://TOTP/Example?SECRET=${key}`, standard],
    ["an address without a label", `otpauth://totp?secret=${key}`, standard],
    ["an encoded, spaced secret", "otpauth://totp/x?secret=jbsw%20y3dp+ehpk3pxp", standard],
    ["SHA1", address("&algorithm=SHA1"), standard],
    ["sha256", address("&algorithm=sha256"), { ...standard, algorithm: "SHA-256" }],
    ["SHA512", address("&algorithm=SHA512"), { ...standard, algorithm: "SHA-512" }],
    ["6 digits", address("&digits=6"), standard],
    ["8 digits", address("&digits=8"), { ...standard, digits: 8 }],
    ["a 15 s period", address("&period=15"), { ...standard, period: 15 }],
    ["a 120 s period", address("&period=120"), { ...standard, period: 120 }],
    ["unknown parameters", address("&issuer=Example&image=https%3A%2F%2Fexample.com%2Fa.png&counter=5&foo"), standard],
    [
      "parameters in any order",
      `otpauth://totp/x?period=60&digits=7&secret=${key}`,
      { ...standard, digits: 7, period: 60 },
    ],
  ])("reads %s", (_case, text, expected) => {
    expect(read(text)).toEqual(expected);
  });

  it.each([
    ["an HOTP address", `otpauth://hotp/Example?secret=${key}&counter=0`],
    ["another kind", `otpauth://steam/Example?secret=${key}`],
    ["another scheme", `otpauth-migration://offline?data=${key}`],
    ["an address without a secret", "otpauth://totp/Example?issuer=Example"],
    ["an empty secret", "otpauth://totp/Example?secret="],
    ["a secret that is no base32", "otpauth://totp/Example?secret=JBSWY3DP1HPK3PXP"],
    ["a secret given twice", address(`&secret=${key}`)],
    ["MD5", address("&algorithm=MD5")],
    ["SHA-256 spelt with a dash", address("&algorithm=SHA-256")],
    ["5 digits", address("&digits=5")],
    ["9 digits", address("&digits=9")],
    ["digits not a number", address("&digits=six")],
    ["digits with a sign", address("&digits=+8")],
    ["digits with a fraction", address("&digits=6.0")],
    ["empty digits", address("&digits=")],
    ["a 14 s period", address("&period=14")],
    ["a 121 s period", address("&period=121")],
    ["a negative period", address("&period=-30")],
    ["a text that is no address", "otpauth:totp"],
    ["an empty text", ""],
    ["a web address", "https://example.com/?secret=JBSWY3DPEHPK3PXP"],
  ])("refuses %s", (_case, text) => {
    expect(readTotpSecret(text)).toBeNull();
  });
});

describe("codes against Debian's oathtool", () => {
  // oathtool (OATH Toolkit) computes the same codes with its own implementation.
  const times = [0, 59, 1111111109, 1700000000, 1765432101, 4102444800];
  it.each([
    ["otpauth://totp/A?secret=JBSWY3DPEHPK3PXP", "JBSWY3DPEHPK3PXP", ["--totp"]],
    ["jbsw y3dp ehpk 3pxp", "JBSWY3DPEHPK3PXP", ["--totp"]],
    [
      "otpauth://totp/B?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&algorithm=SHA256&digits=8&period=60",
      "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ",
      ["--totp=SHA256", "--digits=8", "--time-step-size=60s"],
    ],
    [
      `otpauth://totp/C?secret=${fox}&algorithm=SHA512&digits=7&period=45`,
      fox,
      ["--totp=SHA512", "--digits=7", "--time-step-size=45s"],
    ],
    ["otpauth://totp/D?secret=MZXW6YTBOI&period=15", "MZXW6YTBOI", ["--totp", "--time-step-size=15s"]],
  ])("%s", async (stored, base32, options) => {
    const secret = readTotpSecret(stored);
    if (secret === null) throw new Error("unreadable fixture");
    const key = await importTotpKey(secret);
    for (const time of times) {
      const expected = execFileSync("oathtool", [...options, "--base32", `--now=@${String(time)}`, base32], {
        encoding: "utf8",
      }).trim();
      expect(await totpCode(key, time * 1000), `${stored} at ${String(time)}`).toBe(expected);
    }
  });
});
