import { hkdfSync } from "node:crypto";
import { describe, expect, it } from "vitest";
import { concatBytes, encodeUtf8, randomBytes } from "./bytes";
import { challenge, deriveWrapKey, type HelloRecord, unwrap, wrap } from "./hello";
import { deriveKeysFromMasterKey } from "./kdf";
import type { DataKey, WrapKey } from "./keys";
import { openItem, sealItem } from "./items";
import {
  derivePinAuth,
  derivePinKey,
  derivePinWrapKey,
  type PinRecord,
  unwrapVaultKeyWithPin,
  wrapVaultKeyForPin,
} from "./pin";
import { unwrapKeyBytes } from "./seal";
import { err, failure, fastAccount, flipBit, toHex } from "../test-support/crypto-fixtures";

const DEVICE = "5B2E8C1A-7D3F-4E6A-9B0C-1D2E3F4A5B6C";
const ITEM_ID = "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b";

/** The same HKDF done by Node's own implementation, imported as an unwrap key. */
async function nodeWrapKey(input: Uint8Array, info: string): Promise<WrapKey> {
  const raw = new Uint8Array(hkdfSync("sha256", input, new Uint8Array(0), info, 32));
  return (await crypto.subtle.importKey("raw", raw, "AES-GCM", false, ["unwrapKey"])) as WrapKey;
}

async function opensVault(vaultKey: DataKey, reference: DataKey): Promise<boolean> {
  const sealed = await sealItem(reference, ITEM_ID, { name: "probe" });
  return JSON.stringify(await openItem(vaultKey, sealed)) === '{"name":"probe"}';
}

describe("PIN", () => {
  it("derives the PIN key with Argon2id at the default parameters", async () => {
    // printf 1234 | argon2 nuvrel-kat-salt3 -id -t 3 -k 65536 -p 1 -l 32 -r   (Debian argon2, libargon2)
    const pinKey = await derivePinKey("1234", encodeUtf8("nuvrel-kat-salt3"));
    expect(toHex(pinKey)).toBe("b81ea6ed5f2901d3ca7183db73fcc83a606b8a01264bae4fd09809c1deff7e5d");
  }, 20000);

  it.each(["123", "12345", "12 4", "12a4", "\u0661\u0662\u0663\u0664", "\uFF11\uFF12\uFF13\uFF14", "1234\n", ""])(
    "refuses the PIN %j before any derivation",
    async (pin) => {
      expect(await failure(derivePinKey(pin, randomBytes(16)))).toEqual(err("invalid-input", "PIN must be 4 digits"));
    },
  );

  it("wraps the vault key under PIN key and server share, for one device id exactly", async () => {
    const account = await fastAccount();
    const pinKey = randomBytes(32);
    const share = randomBytes(32);
    const pinSalt = randomBytes(16);
    const wrapKey = await derivePinWrapKey(pinKey, share);
    const record = await wrapVaultKeyForPin(account.encKey, account, wrapKey, DEVICE, pinSalt);
    expect(record.deviceId).toBe(DEVICE);
    expect(toHex(record.pinSalt)).toBe(toHex(pinSalt));
    expect(await opensVault(await unwrapVaultKeyWithPin(wrapKey, record), account.vaultKey)).toBe(true);

    // Byte layout checked against Node: pinKey then share, and the device id as given.
    const independent = await nodeWrapKey(concatBytes(pinKey, share), "nuvrel/v1/pin-wrap");
    const label = encodeUtf8(`nuvrel/v1/vault-key/pin/${DEVICE}`);
    expect(await opensVault(await unwrapKeyBytes(independent, record, label, "data", false), account.vaultKey)).toBe(
      true,
    );
    expect(toHex(await derivePinAuth(pinKey))).toBe(
      Buffer.from(hkdfSync("sha256", pinKey, new Uint8Array(0), "nuvrel/v1/pin-auth", 32)).toString("hex"),
    );

    const wrongPin = await derivePinWrapKey(randomBytes(32), share);
    const wrongShare = await derivePinWrapKey(pinKey, randomBytes(32));
    const failed = err("decrypt-failed", "Could not unwrap the vault key with this PIN");
    const rows: [string, WrapKey, PinRecord, unknown][] = [
      ["other device", wrapKey, { ...record, deviceId: "5b2e8c1a-7d3f-4e6a-9b0c-1d2e3f4a5b6d" }, failed],
      ["device id in other case", wrapKey, { ...record, deviceId: DEVICE.toLowerCase() }, failed],
      ["wrong PIN", wrongPin, record, failed],
      ["wrong server share", wrongShare, record, failed],
      ["flipped ciphertext", wrapKey, { ...record, ciphertext: flipBit(record.ciphertext) }, failed],
      ["iv of 11", wrapKey, { ...record, iv: record.iv.subarray(1) }, failed],
      [
        "ciphertext of 31",
        wrapKey,
        { ...record, ciphertext: record.ciphertext.subarray(1) },
        err("invalid-input", "PIN blob must be 32 bytes, got 31"),
      ],
    ];
    for (const [name, key, rec, expected] of rows) {
      expect([name, await failure(unwrapVaultKeyWithPin(key, rec))]).toEqual([name, expected]);
    }
  });

  it("checks sizes of PIN key, server share and wrapped key", async () => {
    const account = await fastAccount();
    const other = await deriveKeysFromMasterKey(randomBytes(32));
    const wrapKey = await derivePinWrapKey(randomBytes(32), randomBytes(32));
    const rows: [string, () => Promise<unknown>, unknown][] = [
      ["auth from 31", () => derivePinAuth(randomBytes(31)), err("invalid-input", "PIN key must be 32 bytes, got 31")],
      [
        "wrap from 33",
        () => derivePinWrapKey(randomBytes(33), randomBytes(32)),
        err("invalid-input", "PIN key must be 32 bytes, got 33"),
      ],
      [
        "share of 31",
        () => derivePinWrapKey(randomBytes(32), randomBytes(31)),
        err("invalid-input", "Server share must be 32 bytes, got 31"),
      ],
      [
        "wrapped key of 48",
        () =>
          wrapVaultKeyForPin(
            account.encKey,
            { ...account, wrappedVaultKey: randomBytes(48) },
            wrapKey,
            DEVICE,
            randomBytes(16),
          ),
        err("invalid-input", "Wrapped vault key must be 32 bytes, got 48"),
      ],
      [
        "wrong password",
        () => wrapVaultKeyForPin(other.encKey, account, wrapKey, DEVICE, randomBytes(16)),
        err("decrypt-failed", "Could not unwrap the vault key"),
      ],
    ];
    for (const [name, run, expected] of rows) expect([name, await failure(run())]).toEqual([name, expected]);
  });
});

describe("authenticator", () => {
  it("signs a challenge of the lower-cased device id", () => {
    expect(new TextDecoder().decode(challenge(DEVICE))).toBe(`nuvrel/v1/hello-challenge/${DEVICE.toLowerCase()}`);
  });

  it("wraps under signature and server share; device id case does not matter", async () => {
    const account = await fastAccount();
    const signature = randomBytes(256);
    const share = randomBytes(32);
    const wrapKey = await deriveWrapKey(signature, share);
    const record = await wrap(account.encKey, account, wrapKey, DEVICE);
    expect(record.deviceId).toBe(DEVICE.toLowerCase());
    expect(await opensVault(await unwrap(wrapKey, { ...record, deviceId: DEVICE }), account.vaultKey)).toBe(true);

    const signatureKey = new Uint8Array(hkdfSync("sha256", signature, new Uint8Array(0), "nuvrel/v1/hello-key", 32));
    const independent = await nodeWrapKey(concatBytes(signatureKey, share), "nuvrel/v1/hello-wrap");
    const label = encodeUtf8(`nuvrel/v1/vault-key/hello/${DEVICE.toLowerCase()}`);
    expect(await opensVault(await unwrapKeyBytes(independent, record, label, "data", false), account.vaultKey)).toBe(
      true,
    );

    const replaced = await deriveWrapKey(flipBit(signature, 100), share);
    const failed = err("decrypt-failed", "Could not unwrap the vault key with Windows Hello");
    const rows: [string, WrapKey, HelloRecord, unknown][] = [
      ["changed signature", replaced, record, failed],
      ["other device", wrapKey, { ...record, deviceId: "5b2e8c1a-7d3f-4e6a-9b0c-1d2e3f4a5b6d" }, failed],
      ["tag of 15", wrapKey, { ...record, tag: record.tag.subarray(1) }, failed],
      [
        "ciphertext of 48",
        wrapKey,
        { ...record, ciphertext: randomBytes(48) },
        err("invalid-input", "Hello blob has the wrong size"),
      ],
    ];
    for (const [name, key, rec, expected] of rows)
      expect([name, await failure(unwrap(key, rec))]).toEqual([name, expected]);
  });

  it("checks signature, share and wrapped-key sizes", async () => {
    const account = await fastAccount();
    const wrapKey = await deriveWrapKey(randomBytes(32), randomBytes(32));
    const rows: [string, () => Promise<unknown>, unknown][] = [
      [
        "signature of 31",
        () => deriveWrapKey(randomBytes(31), randomBytes(32)),
        err("invalid-input", "Hello signature is too short"),
      ],
      [
        "share of 33",
        () => deriveWrapKey(randomBytes(64), randomBytes(33)),
        err("invalid-input", "Server share must be 32 bytes, got 33"),
      ],
      [
        "wrapped key of 31",
        () => wrap(account.encKey, { ...account, wrappedVaultKey: randomBytes(31) }, wrapKey, DEVICE),
        err("invalid-input", "Wrapped vault key must be 32 bytes, got 31"),
      ],
      [
        "damaged wrapped key",
        () => wrap(account.encKey, { ...account, wrapTag: flipBit(account.wrapTag) }, wrapKey, DEVICE),
        err("decrypt-failed", "Could not unwrap the vault key"),
      ],
    ];
    for (const [name, run, expected] of rows) expect([name, await failure(run())]).toEqual([name, expected]);
  });
});
