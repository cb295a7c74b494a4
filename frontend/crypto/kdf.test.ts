import { hkdfSync } from "node:crypto";
import { describe, expect, it } from "vitest";
import { _argon2Memory, argon2id } from "./argon2";
import { encodeUtf8 } from "./bytes";
import {
  checkKdfParams,
  deriveKeys,
  deriveKeysFromMasterKey,
  deriveMasterKey,
  generateKdfSalt,
  type KdfParams,
  maxKdfParams,
  minKdfParams,
} from "./kdf";
import { err, failure, hex, syncFailure, toHex } from "../test-support/crypto-fixtures";

const salt = (text: string): Uint8Array => encodeUtf8(text);
const min = { ...minKdfParams };

// Produced by the Debian `argon2` command-line tool (the reference libargon2), e.g.
//   printf '%s' 'fi123' | argon2 nuvrel-kat-salt1 -id -t 2 -k 19456 -p 1 -l 32 -r
// For the compatibility and decomposed rows the tool was given the NFKC form; we give the raw form.
const ARGON2_KATS: { name: string; password: string; salt: string; params: KdfParams; tag: string }[] = [
  {
    name: "ascii, minimum parameters",
    password: "correct horse battery staple",
    salt: "nuvrel-kat-salt1",
    params: min,
    tag: "69f14ab414a01b44e763ed0893a7f34858c2379c75f2e44a665dcecef2529913",
  },
  {
    name: "two lanes",
    password: "correct horse battery staple",
    salt: "nuvrel-kat-salt2",
    params: { ...min, parallelism: 2 },
    tag: "936e4f6d5adc75ee9d8631e736c048fbd4c325d9fb15db349a3fa10b968ec884",
  },
  {
    name: "ligature and full-width digits (NFKC: fi123)",
    password: "\uFB01\uFF11\uFF12\uFF13",
    salt: "nuvrel-kat-salt1",
    params: min,
    tag: "36e24a630485434d54d4a2c868b0a4578804abb5689c320621e0483e00ca621f",
  },
  {
    name: "composed é",
    password: "caf\u00E9",
    salt: "nuvrel-kat-salt1",
    params: min,
    tag: "fc8b8fd7856cc3a8804a2048ffe42bf2e35d1405f887f85bb38bd86cf24f3af9",
  },
  {
    name: "decomposed e + combining acute",
    password: "cafe\u0301",
    salt: "nuvrel-kat-salt1",
    params: min,
    tag: "fc8b8fd7856cc3a8804a2048ffe42bf2e35d1405f887f85bb38bd86cf24f3af9",
  },
  {
    name: "Arabic lam-alef presentation form (NFKC: سلام)",
    password: "\u0633\uFEFB\u0645",
    salt: "nuvrel-kat-salt1",
    params: min,
    tag: "515e14e01378599bd229c4edc2f9272725c2ba08dac6ec92d04d2cd0862924b5",
  },
  {
    name: "one space",
    password: " ",
    salt: "nuvrel-kat-salt1",
    params: min,
    tag: "8f18d23d75dd8ac87ae2792bb4c31f50ca5a2c6e8efa0ecfad60138ecd2853b9",
  },
];

describe("Argon2id", () => {
  it.each(ARGON2_KATS)("matches libargon2: $name", async (v) => {
    expect(toHex(await deriveMasterKey(v.password, salt(v.salt), v.params))).toBe(v.tag);
  });

  it("leaves nothing of the password in the module's memory, after success and after a library error", async () => {
    const password = encodeUtf8("wipe-me-0123456789");
    const needle = Buffer.from(password);
    const ok = await argon2id(password, salt("nuvrel-kat-salt1"), min);
    const failed = await argon2id(password, salt("nuvrel-kat-salt1"), { memoryKib: 1, iterations: 1, parallelism: 1 });
    expect([ok.ok, failed.ok]).toEqual([true, false]);
    const memory = _argon2Memory();
    if (memory === null) throw new Error("the module is not instantiated");
    const heap = Buffer.from(memory.heap.buffer);
    expect(heap.indexOf(needle)).toBe(-1);
    expect(memory.heap.subarray(memory.cleanLength).every((b) => b === 0)).toBe(true);
  });
});

describe("parameter and input checks", () => {
  it("accepts the bounds", () => {
    expect(
      syncFailure(() => {
        checkKdfParams(minKdfParams);
      }),
    ).toBeNull();
    expect(
      syncFailure(() => {
        checkKdfParams(maxKdfParams);
      }),
    ).toBeNull();
  });

  const range = (name: string, got: string) => err("kdf-params", `KDF parameter "${name}" is out of range, got ${got}`);
  it.each([
    [{ memoryKib: 19455 }, "memoryKib", "19455"],
    [{ memoryKib: 1048577 }, "memoryKib", "1048577"],
    [{ memoryKib: 2.5 }, "memoryKib", "2.5"],
    [{ memoryKib: 2 ** 53 }, "memoryKib", "9007199254740992"],
    [{ memoryKib: "19456" }, "memoryKib", '"19456"'],
    [{ memoryKib: undefined }, "memoryKib", "nothing"],
    [{ iterations: 1 }, "iterations", "1"],
    [{ iterations: 11 }, "iterations", "11"],
    [{ iterations: 2.5 }, "iterations", "2.5"],
    [{ parallelism: 0 }, "parallelism", "0"],
    [{ parallelism: 5 }, "parallelism", "5"],
    [{ parallelism: Number.NaN }, "parallelism", "NaN"],
    [{ parallelism: 0, iterations: 0, memoryKib: 0 }, "memoryKib", "0"],
    [{ parallelism: 9, iterations: 99 }, "iterations", "99"],
  ])("%j fails naming %s and what arrived, before the password is looked at", async (change, name, got) => {
    const params = { ...min, ...change } as unknown as KdfParams;
    expect(await failure(deriveMasterKey("", salt("nuvrel-kat-salt1"), params))).toEqual(range(name, got));
  });

  it.each([
    ["", "nuvrel-kat-salt1", err("invalid-input", "Master password is empty")],
    ["pw", "fifteen-bytes!!", err("invalid-input", "KDF salt must be 16 bytes, got 15")],
    ["pw", "seventeen-bytes!!", err("invalid-input", "KDF salt must be 16 bytes, got 17")],
  ])("password %j with salt %j fails", async (password, saltText, expected) => {
    expect(await failure(deriveMasterKey(password, salt(saltText), min))).toEqual(expected);
  });

  it("makes 16-byte salts", () => {
    expect(generateKdfSalt().length).toBe(16);
  });
});

describe("keys from the master key", () => {
  it("derives the authentication hash with the auth label and wipes the master key", async () => {
    const reference = ARGON2_KATS[0]?.tag ?? "";
    const master = hex(reference);
    const { encKey, authHash } = await deriveKeysFromMasterKey(master);
    const expected = Buffer.from(hkdfSync("sha256", hex(reference), new Uint8Array(0), "nuvrel/v1/auth", 32));
    expect(toHex(authHash)).toBe(expected.toString("hex"));
    expect(master.every((b) => b === 0)).toBe(true);
    expect([encKey.extractable, encKey.usages.includes("encrypt")]).toEqual([false, false]);
  });

  it("refuses and still wipes a master key of the wrong size", async () => {
    const short = new Uint8Array(31).fill(7);
    expect(await failure(deriveKeysFromMasterKey(short))).toEqual(
      err("invalid-input", "Master key must be 32 bytes, got 31"),
    );
    expect(short.every((b) => b === 0)).toBe(true);
  });

  it("gives the same keys for a password in its compatibility form", async () => {
    const a = await deriveKeys("\uFB01\uFF11\uFF12\uFF13", salt("nuvrel-kat-salt1"), min);
    const b = await deriveKeys("fi123", salt("nuvrel-kat-salt1"), min);
    expect(toHex(a.authHash)).toBe(toHex(b.authHash));
  });
});
