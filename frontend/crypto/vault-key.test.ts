import { describe, expect, it } from "vitest";
import type { AccountSession } from "../api/account";
import type { VaultKeyRecord } from "../api/schemas";
import { createRecoveryKey } from "../session/account";
import { buildRecoveryKey, buildSignUpBody, deriveKeysForRecord } from "./account";
import { base64ToBytes, bytesToBase64 } from "./base64";
import { encodeUtf8, randomBytes } from "./bytes";
import { deriveKeysFromMasterKey, minKdfParams } from "./kdf";
import { openItem, sealItem } from "./items";
import { unwrapKeyBytes } from "./seal";
import { deriveRecoveryKeys, formatRecoveryKey, generateRecoveryKey, wrapVaultKeyForRecovery } from "./recovery";
import { createVaultKey, unwrapVaultKey } from "./vault-key";
import { err, failure, fastAccount, flipBit, syncFailure } from "../test-support/crypto-fixtures";

const ITEM_ID = "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b";

describe("vault key", () => {
  it("unwraps to a non-extractable data key that opens what the created key sealed", async () => {
    const account = await fastAccount();
    expect([account.wrappedVaultKey.length, account.wrapIv.length, account.wrapTag.length]).toEqual([32, 12, 16]);
    const again = await unwrapVaultKey(account.encKey, account);
    expect([again.extractable, account.vaultKey.extractable]).toEqual([false, false]);
    const sealed = await sealItem(account.vaultKey, ITEM_ID, { name: "Bank" });
    expect(await openItem(again, sealed)).toEqual({ name: "Bank" });
  });

  it("rejects bad records with the right error", async () => {
    const account = await fastAccount();
    const other = await deriveKeysFromMasterKey(randomBytes(32));
    const unwrapFailed = err("decrypt-failed", "Could not unwrap the vault key");
    const rows: [string, Parameters<typeof unwrapVaultKey>, unknown][] = [
      ["other password", [other.encKey, account], unwrapFailed],
      ["flipped tag", [account.encKey, { ...account, wrapTag: flipBit(account.wrapTag) }], unwrapFailed],
      [
        "31 bytes",
        [account.encKey, { ...account, wrappedVaultKey: account.wrappedVaultKey.subarray(1) }],
        err("invalid-input", "Wrapped vault key must be 32 bytes, got 31"),
      ],
      [
        "48 bytes",
        [account.encKey, { ...account, wrappedVaultKey: randomBytes(48) }],
        err("invalid-input", "Wrapped vault key must be 32 bytes, got 48"),
      ],
      [
        "iv 11",
        [account.encKey, { ...account, wrapIv: account.wrapIv.subarray(1) }],
        err("invalid-input", "IV must be 12 bytes, got 11"),
      ],
      [
        "tag 12",
        [account.encKey, { ...account, wrapTag: account.wrapTag.subarray(4) }],
        err("invalid-input", "Tag must be 16 bytes, got 12"),
      ],
    ];
    for (const [name, args, expected] of rows) {
      expect([name, await failure(unwrapVaultKey(...args))]).toEqual([name, expected]);
    }
  });
});

describe("recovery key", () => {
  it.each([
    [new Uint8Array(32), Array(13).fill("0000").join("-")],
    [new Uint8Array(32).fill(255), (("Z".repeat(51) + "G").match(/.{4}/g) ?? []).join("-")],
    // 00001 00010 00011 00100: the first bits read most significant first
    [
      Uint8Array.of(0b0000_1000, 0b1000_0110, 0b0100_0000, ...new Uint8Array(29)),
      "1234-" + Array(12).fill("0000").join("-"),
    ],
  ])("formats %#", (bytes, text) => {
    expect(formatRecoveryKey(bytes)).toBe(text);
  });

  it("formats random keys as 13 groups of 4 from the alphabet", () => {
    for (let i = 0; i < 20; i++) {
      expect(formatRecoveryKey(generateRecoveryKey())).toMatch(/^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){12}$/);
    }
  });

  it.each([31, 33])("refuses %i bytes and still wipes them", async (size) => {
    const bytes = new Uint8Array(size).fill(1);
    const expected = err("invalid-input", "Recovery key must be 32 bytes");
    expect(syncFailure(() => formatRecoveryKey(bytes))).toEqual(expected);
    expect(await failure(deriveRecoveryKeys(bytes))).toEqual(expected);
    expect(bytes.every((b) => b === 0)).toBe(true);
  });

  it("wraps the vault key a second time, bound to the recovery label", async () => {
    const account = await fastAccount();
    const recoveryKey = generateRecoveryKey();
    const { recoveryWrapKey, recoveryAuthHash } = await deriveRecoveryKeys(recoveryKey);
    expect(recoveryKey.every((b) => b === 0)).toBe(true);
    expect(recoveryAuthHash.length).toBe(32);

    const wrapped = await wrapVaultKeyForRecovery(account.encKey, account, recoveryWrapKey);
    const blob = {
      iv: wrapped.recoveryWrapIv,
      ciphertext: wrapped.recoveryWrappedVaultKey,
      tag: wrapped.recoveryWrapTag,
    };
    expect(blob.ciphertext.length).toBe(32);
    const recovered = await unwrapKeyBytes(
      recoveryWrapKey,
      blob,
      encodeUtf8("nuvrel/v1/vault-key/recovery"),
      "data",
      false,
    );
    const sealed = await sealItem(account.vaultKey, ITEM_ID, { name: "x" });
    expect(await openItem(recovered, sealed)).toEqual({ name: "x" });

    expect(
      await failure(
        wrapVaultKeyForRecovery(account.encKey, { ...account, wrappedVaultKey: randomBytes(31) }, recoveryWrapKey),
      ),
    ).toEqual(err("invalid-input", "Wrapped key must be 32 bytes, got 31"));
    // Inside the re-wrap a bad IV size is an unwrap failure, like a wrong password.
    expect(
      await failure(wrapVaultKeyForRecovery(account.encKey, { ...account, wrapIv: randomBytes(11) }, recoveryWrapKey)),
    ).toEqual(err("decrypt-failed", "Could not unwrap the vault key"));
  });
});

describe("account request cores", () => {
  async function accountRecord(password: string): Promise<VaultKeyRecord> {
    const kdfSalt = randomBytes(16);
    const record = { kdfSalt: bytesToBase64(kdfSalt), kdfParams: { ...minKdfParams } };
    const { encKey } = await deriveKeysForRecord({ ...record, wrappedVaultKey: "", wrapIv: "", wrapTag: "" }, password);
    const vault = await createVaultKey(encKey);
    return {
      ...record,
      wrappedVaultKey: bytesToBase64(vault.wrappedVaultKey),
      wrapIv: bytesToBase64(vault.wrapIv),
      wrapTag: bytesToBase64(vault.wrapTag),
    };
  }

  it("builds a recovery body for the right password and answers wrong_password otherwise", async () => {
    const record = await accountRecord("right password");
    const keys = await deriveKeysForRecord(record, "right password");
    const authHash = keys.authHash.slice();
    const made = await buildRecoveryKey(record, keys);
    expect(made.ok).toBe(true);
    if (!made.ok) return;
    expect(made.data.formatted).toHaveLength(64);
    expect(made.data.body.authHash).toBe(bytesToBase64(authHash));
    expect(keys.authHash.every((b) => b === 0)).toBe(true);
    for (const field of ["recoveryWrappedVaultKey", "recoveryWrapIv", "recoveryWrapTag", "recoveryAuthHash"] as const) {
      expect(base64ToBytes(made.data.body[field]).length).toBe(
        { recoveryWrappedVaultKey: 32, recoveryWrapIv: 12, recoveryWrapTag: 16, recoveryAuthHash: 32 }[field],
      );
    }

    const asked: string[] = [];
    const session: AccountSession = {
      account: async (path) => (asked.push(path), { ok: true, data: record }),
    };
    expect(await createRecoveryKey(session, "wrong password")).toEqual({ ok: false, code: "wrong_password" });
    expect(asked).toEqual(["/api/auth/vault-key"]);
    const offline: AccountSession = { account: async () => ({ ok: false, status: 0, code: "network" }) };
    expect(await createRecoveryKey(offline, "x")).toEqual({ ok: false, code: "network" });
  });

  it("builds the sign-up body with default parameters and a vault key the password opens", async () => {
    const body = await buildSignUpBody("  someone@example.com \n", "master password", "ar");
    expect(body).toMatchObject({
      email: "someone@example.com",
      locale: "ar",
      kdfParams: { memoryKib: 65536, iterations: 3, parallelism: 1 },
    });
    expect(base64ToBytes(body.kdfSalt).length).toBe(16);
    const keys = await deriveKeysForRecord(body, "master password");
    expect(bytesToBase64(keys.authHash)).toBe(body.authHash);
    const vaultKey = await unwrapVaultKey(keys.encKey, {
      wrappedVaultKey: base64ToBytes(body.wrappedVaultKey),
      wrapIv: base64ToBytes(body.wrapIv),
      wrapTag: base64ToBytes(body.wrapTag),
    });
    expect(vaultKey.extractable).toBe(false);
  }, 20000);
});
