import { describe, expect, it } from "vitest";
import { base64ToBytes, bytesToBase64 } from "./base64";
import { concatBytes, decodeUtf8, encodeUtf8, randomBytes, zeroize } from "./bytes";
import { newItemId } from "./ids";
import { err, syncFailure } from "../test-support/crypto-fixtures";

describe("base64", () => {
  it.each([
    ["", []],
    ["QQ==", [0x41]],
    ["QR==", [0x41]], // unused low bits ignored
    ["QUI=", [0x41, 0x42]],
    ["QUJD", [0x41, 0x42, 0x43]],
    ["+/+/", [0xfb, 0xff, 0xbf]],
  ])("decodes %j", (text, bytes) => {
    expect([...base64ToBytes(text)]).toEqual(bytes);
  });

  it.each(["QQ", "QQ=", "Q===", "QQ==\n", " QQ==", "QQ==QQ==", "a-b_", "ab-_", "QUJD=", "===="])(
    "rejects %j",
    (text) => {
      expect(syncFailure(() => base64ToBytes(text))).toEqual(err("invalid-input", "Invalid base64"));
    },
  );

  it("round-trips every length and byte value", () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    for (let n = 0; n <= 40; n++) {
      const bytes = all.subarray(256 - n);
      const text = bytesToBase64(bytes);
      expect(text).toBe(Buffer.from(bytes).toString("base64"));
      expect(base64ToBytes(text)).toEqual(bytes);
    }
    expect(bytesToBase64(randomBytes(16))).toMatch(/^[A-Za-z0-9+/]{22}==$/);
  });
});

describe("utf-8", () => {
  it("round-trips text outside the basic plane and keeps a leading BOM", () => {
    const text = "\uFEFFسلام 🔐 ǅ";
    expect(decodeUtf8(encodeUtf8(text))).toBe(text);
  });

  it.each([[[0x80]], [[0xc3]], [[0xed, 0xa0, 0x80]], [[0xc0, 0xaf]], [[0xf4, 0x90, 0x80, 0x80]]])(
    "rejects malformed %j",
    (bytes) => {
      expect(syncFailure(() => decodeUtf8(Uint8Array.from(bytes)))).toEqual(err("invalid-input", "Invalid UTF-8"));
    },
  );
});

describe("byte helpers", () => {
  it("joins and wipes", () => {
    const joined = concatBytes(Uint8Array.of(1, 2), new Uint8Array(0), Uint8Array.of(3));
    expect([...joined]).toEqual([1, 2, 3]);
    zeroize(joined);
    expect([...joined]).toEqual([0, 0, 0]);
  });

  it("fills large random buffers past the per-call limit", () => {
    const big = randomBytes(70000);
    expect(big.subarray(66000).some((b) => b !== 0)).toBe(true);
  });

  it("makes lower-case version 4 ids", () => {
    const ids = new Set(Array.from({ length: 50 }, newItemId));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});
