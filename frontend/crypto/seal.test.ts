import { describe, expect, it } from "vitest";
import { encodeUtf8, randomBytes } from "./bytes";
import { deriveKeysFromMasterKey } from "./kdf";
import { type DataKey, hkdfBytes, hkdfWrapKey } from "./keys";
import { openBlob, type SealedBlob, sealBlob, unwrapKeyBytes, wrapKeyBytes } from "./seal";
import { err, failure, flipBit, hex, testDataKey, toHex } from "../test-support/crypto-fixtures";

// McGrew & Viega, "The Galois/Counter Mode of Operation", test case 16 (AES-256, 96-bit IV, with AAD),
// as published with NIST's GCM validation material.
const GCM_CASE_16 = {
  key: "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
  iv: "cafebabefacedbaddecaf888",
  plaintext:
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
  aad: "feedfacedeadbeeffeedfacedeadbeefabaddad2",
  ciphertext:
    "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
  tag: "76fc6ece0f4e1768cddf8853bb2d551b",
};

// RFC 5869 appendix A, test cases 1 and 3 (case 3: empty salt and info, as our derivations use).
const HKDF_CASES = [
  {
    ikm: "0b".repeat(22),
    salt: "000102030405060708090a0b0c",
    info: "f0f1f2f3f4f5f6f7f8f9",
    okm: "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865",
  },
  {
    ikm: "0b".repeat(22),
    salt: "",
    info: "",
    okm: "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8",
  },
];

describe("known answers", () => {
  it("opens the GCM test case", async () => {
    const v = GCM_CASE_16;
    const blob = { iv: hex(v.iv), ciphertext: hex(v.ciphertext), tag: hex(v.tag) };
    expect(toHex(await openBlob(await testDataKey(hex(v.key)), blob, hex(v.aad)))).toBe(v.plaintext);
  });

  it.each(HKDF_CASES)("derives RFC 5869 output $okm", async (v) => {
    expect(toHex(await hkdfBytes(hex(v.ikm), hex(v.info), 42, hex(v.salt)))).toBe(v.okm);
  });
});

describe("sealing", () => {
  const ad = encodeUtf8("nuvrel/v1/folders");

  it("round-trips, including empty plaintext, with fresh IVs", async () => {
    const key = await testDataKey();
    const empty = await sealBlob(key, new Uint8Array(0), ad);
    expect([empty.ciphertext.length, empty.tag.length, empty.iv.length]).toEqual([0, 16, 12]);
    expect((await openBlob(key, empty, ad)).length).toBe(0);

    const text = encodeUtf8("same text");
    const a = await sealBlob(key, text, ad);
    const b = await sealBlob(key, text, ad);
    expect(toHex(a.iv)).not.toBe(toHex(b.iv));
    expect(toHex(a.ciphertext)).not.toBe(toHex(b.ciphertext));
    expect(await openBlob(key, a, ad)).toEqual(text);
  });

  it("fails on any tampering, size errors before decryption", async () => {
    const key = await testDataKey();
    const blob = await sealBlob(key, encodeUtf8("secret"), ad);
    const decrypt = err("decrypt-failed", "Decryption failed");
    const cases: [string, SealedBlob, Uint8Array, unknown][] = [
      ["iv bit", { ...blob, iv: flipBit(blob.iv) }, ad, decrypt],
      ["ciphertext bit", { ...blob, ciphertext: flipBit(blob.ciphertext, 5) }, ad, decrypt],
      ["tag bit", { ...blob, tag: flipBit(blob.tag, 15) }, ad, decrypt],
      ["other label", blob, encodeUtf8("nuvrel/v1/folder"), decrypt],
      ["iv 11", { ...blob, iv: blob.iv.subarray(0, 11) }, ad, err("invalid-input", "IV must be 12 bytes, got 11")],
      ["iv 13", { ...blob, iv: Uint8Array.of(...blob.iv, 0) }, ad, err("invalid-input", "IV must be 12 bytes, got 13")],
      ["tag 15", { ...blob, tag: blob.tag.subarray(1) }, ad, err("invalid-input", "Tag must be 16 bytes, got 15")],
    ];
    for (const [name, tampered, label, expected] of cases) {
      expect([name, await failure(openBlob(key, tampered, label))]).toEqual([name, expected]);
    }
    expect(await failure(openBlob(await testDataKey(), blob, ad))).toEqual(decrypt);
  });

  it("refuses to seal with a key that cannot encrypt or with data that is not bytes", async () => {
    const key = await testDataKey();
    const { encKey } = await deriveKeysFromMasterKey(randomBytes(32));
    const hmac = await crypto.subtle.generateKey({ name: "HMAC", hash: "SHA-256" }, false, ["sign"]);
    const openOnly = await crypto.subtle.importKey("raw", Uint8Array.from(randomBytes(32)), "AES-GCM", false, [
      "decrypt",
    ]);
    const notKey = err("invalid-input", "Key must be an AES-GCM key that may encrypt");
    const rows: [string, unknown, unknown, unknown, unknown][] = [
      ["a wrap key", encKey, encodeUtf8("x"), ad, notKey],
      ["an HMAC key", hmac, encodeUtf8("x"), ad, notKey],
      ["a key that may only decrypt", openOnly, encodeUtf8("x"), ad, notKey],
      ["raw bytes as key", randomBytes(32), encodeUtf8("x"), ad, notKey],
      ["text as plaintext", key, "x", ad, err("invalid-input", "Plaintext must be bytes")],
      ["text as label", key, encodeUtf8("x"), "nuvrel/v1/item", err("invalid-input", "Additional data must be bytes")],
    ];
    for (const [name, k, plaintext, label, expected] of rows) {
      const sealing = sealBlob(k as DataKey, plaintext as Uint8Array, label as Uint8Array);
      expect([name, await failure(sealing)]).toEqual([name, expected]);
    }
  });
});

describe("key wrapping", () => {
  it("wraps a key into 32 bytes and keeps the two uses apart", async () => {
    const { encKey } = await deriveKeysFromMasterKey(randomBytes(32));
    const ad = encodeUtf8("nuvrel/v1/vault-key");
    const raw = randomBytes(32);
    const exportable = await crypto.subtle.importKey("raw", Uint8Array.from(raw), "AES-GCM", true, [
      "encrypt",
      "decrypt",
    ]);
    const wrapped = await wrapKeyBytes(encKey, exportable, ad);
    expect(wrapped.ciphertext.length).toBe(32);

    const dataKey = await unwrapKeyBytes(encKey, wrapped, ad, "data", false);
    expect([dataKey.extractable, [...dataKey.usages].sort()]).toEqual([false, ["decrypt", "encrypt"]]);
    // The unwrapped key is the same key: what it seals the original opens.
    const sealed = await sealBlob(dataKey, encodeUtf8("x"), ad);
    expect(await openBlob(exportable as Parameters<typeof openBlob>[0], sealed, ad)).toEqual(encodeUtf8("x"));

    expect([encKey.extractable, [...encKey.usages].sort()]).toEqual([false, ["unwrapKey", "wrapKey"]]);
    await expect(
      crypto.subtle.encrypt({ name: "AES-GCM", iv: new Uint8Array(12) }, encKey, new Uint8Array(1)),
    ).rejects.toThrow();
    await expect(crypto.subtle.exportKey("raw", dataKey)).rejects.toThrow();
    expect(await failure(unwrapKeyBytes(encKey, wrapped, encodeUtf8("nuvrel/v1/other"), "data", false))).toEqual(
      err("decrypt-failed", "Decryption failed"),
    );
  });

  it("derives wrap keys that are not extractable", async () => {
    const key = await hkdfWrapKey(randomBytes(32), "nuvrel/v1/enc");
    expect(key.extractable).toBe(false);
  });
});
