import { describe, expect, it } from "vitest";
import * as account from "./account";
import type { AccountResult, AccountSession, DeleteAccountDeps } from "./account";
import { ApiClient } from "./client";
import { failure, type ScriptedAnswer, scriptedHttp, success } from "../test-support/scripted-http";
import { anyData, recoveryStatus } from "./schemas";
import * as f from "../test-support/api-fixtures";
import { without } from "../test-support/api-fixtures";

/** A signed-in session over a scripted service: the account operation with the token added. */
function sessionOver(...answers: ScriptedAnswer[]) {
  const scripted = scriptedHttp(...answers);
  const api = new ApiClient(f.origin, scripted.http);
  const session: AccountSession = { account: (path, request) => api.account(f.token, path, request) };
  return { session, requests: scripted.requests };
}

const bytesToBase64 = (bytes: Uint8Array) => Buffer.from(bytes).toString("base64");

/** Stands in for the key derivation: fetches the record through the account layer, then "derives" the given hash. */
function keysFor(authHash: Uint8Array): DeleteAccountDeps {
  return {
    fetchKeysForPassword: async (session) => {
      const record = await account.getVaultKeyRecord(session);
      return record.ok ? { ok: true, keys: { authHash }, meta: record.data } : record;
    },
    bytesToBase64,
  };
}

describe("account layer", () => {
  const status = { hasRecoveryKey: true, recoverySetAt: null, recoveryEmail: "r@b.c" };
  const rows: [string, Parameters<typeof account.toAccountResult>[0], AccountResult<unknown>][] = [
    [
      "429 is rate_limited whatever the code",
      { ok: false, status: 429, code: "unauthorized" },
      { ok: false, code: "rate_limited" },
    ],
    ["429 without an envelope", { ok: false, status: 429, code: "error" }, { ok: false, code: "rate_limited" }],
    [
      "other failures keep their code",
      { ok: false, status: 401, code: "signed_out" },
      { ok: false, code: "signed_out" },
    ],
    ["network", { ok: false, status: 0, code: "network" }, { ok: false, code: "network" }],
    ["success is validated again", { ok: true, data: { ...status, extra: 1 } }, { ok: true, data: status }],
    ["success of the wrong shape is error", { ok: true, data: { hasRecoveryKey: true } }, { ok: false, code: "error" }],
  ];

  it.each(rows)("%s", (_name, input, expected) => {
    expect(account.toAccountResult(input, recoveryStatus)).toStrictEqual(expected);
  });

  it("a failure result carries only ok and code", () => {
    const input = { ok: false, status: 401, code: "c", ticket: "t", attemptsLeft: 1 } as const;
    expect(account.toAccountResult(input, anyData)).toStrictEqual({ ok: false, code: "c" });
  });

  it("429 reaches the account functions as rate_limited", async () => {
    const { session } = sessionOver(failure(429, { code: "too_many" }));
    expect(await account.getPreferences(session)).toStrictEqual({ ok: false, code: "rate_limited" });
  });
});

type Call = (session: AccountSession) => Promise<AccountResult<unknown>>;

// [function, call, method, path, body]
const requests: [string, Call, string, string, unknown][] = [
  ["getVaultKeyRecord", (s) => account.getVaultKeyRecord(s), "GET", "/api/auth/vault-key", undefined],
  ["getRecoveryStatus", (s) => account.getRecoveryStatus(s), "GET", "/api/account/recovery", undefined],
  [
    "saveRecoveryKey",
    (s) =>
      account.saveRecoveryKey(s, {
        recoveryAuthHash: "ra",
        recoveryWrapTag: "rt",
        recoveryWrapIv: "ri",
        recoveryWrappedVaultKey: "rw",
        authHash: "a",
      }),
    "POST",
    "/api/account/recovery-key",
    {
      authHash: "a",
      recoveryWrappedVaultKey: "rw",
      recoveryWrapIv: "ri",
      recoveryWrapTag: "rt",
      recoveryAuthHash: "ra",
    },
  ],
  [
    "setRecoveryEmail",
    (s) => account.setRecoveryEmail(s, "  Me@Example.com\n", "ar"),
    "POST",
    "/api/account/recovery-email",
    { email: "Me@Example.com", locale: "ar" },
  ],
  ["getTwoFactorStatus", (s) => account.getTwoFactorStatus(s), "GET", "/api/account/2fa", undefined],
  ["startTotpSetup", (s) => account.startTotpSetup(s), "POST", "/api/account/2fa/totp/setup", {}],
  ["confirmTotp", (s) => account.confirmTotp(s, "123456"), "POST", "/api/account/2fa/totp/confirm", { code: "123456" }],
  [
    "disableTwoFactor with an app code",
    (s) => account.disableTwoFactor(s, " 123456 "),
    "POST",
    "/api/account/2fa/disable",
    { code: "123456" },
  ],
  [
    "disableTwoFactor with a backup code",
    (s) => account.disableTwoFactor(s, "abcd-efgh"),
    "POST",
    "/api/account/2fa/disable",
    { backupCode: "abcd-efgh" },
  ],
  [
    "setEmailFallback on",
    (s) => account.setEmailFallback(s, { on: true, code: "654321" }),
    "POST",
    "/api/account/2fa/email-code",
    { on: true, code: "654321" },
  ],
  [
    "setEmailFallback off",
    (s) => account.setEmailFallback(s, { on: false }),
    "POST",
    "/api/account/2fa/email-code",
    { on: false },
  ],
  ["listDevices", (s) => account.listDevices(s), "GET", "/api/devices", undefined],
  ["revokeDevice", (s) => account.revokeDevice(s, f.deviceId), "DELETE", `/api/devices/${f.deviceId}`, undefined],
  ["getPreferences", (s) => account.getPreferences(s), "GET", "/api/account/preferences", undefined],
  [
    "setDateLocale",
    (s) => account.setDateLocale(s, "ar-EG"),
    "POST",
    "/api/account/preferences",
    { dateLocale: "ar-EG" },
  ],
];

describe("account requests", () => {
  it.each(requests)("%s", async (_name, call, method, path, body) => {
    const { session, requests: sent } = sessionOver(success(null));
    await call(session);
    expect(sent).toHaveLength(1);
    expect(sent[0]?.url).toBe(f.origin + path);
    expect(sent[0]?.request.method).toBe(method);
    expect(sent[0]?.request.body).toBe(body === undefined ? undefined : JSON.stringify(body));
  });

  it("a device id the path guard does not accept is refused unsent", async () => {
    for (const id of [f.deviceId.toUpperCase(), "../account/delete", `${f.deviceId}x`]) {
      const { session, requests: sent } = sessionOver(success(null));
      expect(await account.revokeDevice(session, id)).toStrictEqual({ ok: false, code: "bad_request" });
      expect(sent).toHaveLength(0);
    }
  });
});

const recovery = { hasRecoveryKey: true, recoverySetAt: "2026-12-01T10:00:00Z", recoveryEmail: null };
// The body is the caller's; these cases are about the answer read back.
const blankRecoveryBody = {
  authHash: "",
  recoveryWrappedVaultKey: "",
  recoveryWrapIv: "",
  recoveryWrapTag: "",
  recoveryAuthHash: "",
};

// [case, call, data, the validated data (undefined: refused with "error")]
const answers: [string, Call, unknown, unknown][] = [
  ["account vault-key record", account.getVaultKeyRecord, f.vaultKeyRecord, f.vaultKeyRecord],
  [
    "vault-key field of 10000 characters",
    account.getVaultKeyRecord,
    { ...f.vaultKeyRecord, kdfSalt: "A".repeat(10_000) },
    { ...f.vaultKeyRecord, kdfSalt: "A".repeat(10_000) },
  ],
  [
    "vault-key field of 10001 characters",
    account.getVaultKeyRecord,
    { ...f.vaultKeyRecord, kdfSalt: "A".repeat(10_001) },
    undefined,
  ],
  ["recovery status", account.getRecoveryStatus, recovery, recovery],
  ["recovery status without recoveryEmail", account.getRecoveryStatus, without(recovery, "recoveryEmail"), undefined],
  ["recovery status with a numeric date", account.getRecoveryStatus, { ...recovery, recoverySetAt: 0 }, undefined],
  [
    "recovery key saved",
    (s) => account.saveRecoveryKey(s, blankRecoveryBody),
    { hasRecoveryKey: true },
    { hasRecoveryKey: true },
  ],
  [
    "recovery key not saved",
    (s) => account.saveRecoveryKey(s, blankRecoveryBody),
    { hasRecoveryKey: false },
    undefined,
  ],
  ["two-factor status, minimal", account.getTwoFactorStatus, { enabled: false }, { enabled: false }],
  [
    "two-factor status, full",
    account.getTwoFactorStatus,
    { enabled: true, backupCodesLeft: 0, emailFallback: false, emailFallbackAllowed: true, other: 1 },
    { enabled: true, backupCodesLeft: 0, emailFallback: false, emailFallbackAllowed: true },
  ],
  [
    "two-factor status with a fractional count",
    account.getTwoFactorStatus,
    { enabled: true, backupCodesLeft: 1.5 },
    undefined,
  ],
  [
    "two-factor status with a null fallback",
    account.getTwoFactorStatus,
    { enabled: true, emailFallback: null },
    undefined,
  ],
  [
    "TOTP setup",
    account.startTotpSetup,
    { otpauthUri: "otpauth://totp/x", secret: "S" },
    { otpauthUri: "otpauth://totp/x", secret: "S" },
  ],
  ["TOTP setup without secret", account.startTotpSetup, { otpauthUri: "otpauth://totp/x" }, undefined],
  ["backup codes", (s) => account.confirmTotp(s, "1"), { backupCodes: ["a", "b"] }, { backupCodes: ["a", "b"] }],
  ["backup codes with a number", (s) => account.confirmTotp(s, "1"), { backupCodes: ["a", 2] }, undefined],
  ["device list", account.listDevices, { devices: [f.device] }, { devices: [f.device] }],
  [
    "device without lastSeenAt",
    account.listDevices,
    { devices: [without(f.device, "lastSeenAt")] },
    { devices: [without(f.device, "lastSeenAt")] },
  ],
  [
    "device with lastSeenAt null",
    account.listDevices,
    { devices: [{ ...f.device, lastSeenAt: null }] },
    { devices: [{ ...f.device, lastSeenAt: null }] },
  ],
  ["one device without current", account.listDevices, { devices: [f.device, without(f.device, "current")] }, undefined],
  ["device with a numeric lastSeenAt", account.listDevices, { devices: [{ ...f.device, lastSeenAt: 5 }] }, undefined],
  ["preferences", account.getPreferences, { dateLocale: "ar-SA" }, { dateLocale: "ar-SA" }],
  ["preferences of another locale", account.getPreferences, { dateLocale: "en-GB" }, undefined],
  [
    "preferences after a change",
    (s) => account.setDateLocale(s, "ar-IQ"),
    { dateLocale: "ar-IQ" },
    { dateLocale: "ar-IQ" },
  ],
  ["preferences after a change, missing", (s) => account.setDateLocale(s, "ar-IQ"), {}, undefined],
  ["any data for a revocation", (s) => account.revokeDevice(s, f.deviceId), null, null],
];

describe("account answers", () => {
  it.each(answers)("%s", async (_name, call, data, expected) => {
    const { session } = sessionOver(success(data));
    expect(await call(session)).toStrictEqual(
      expected === undefined ? { ok: false, code: "error" } : { ok: true, data: expected },
    );
  });
});

describe("twoFactorCodeBody", () => {
  const rows: [string, account.TwoFactorCodeBody][] = [
    ["123456", { code: "123456" }],
    ["  123456\t\n", { code: "123456" }],
    ["1234567", { backupCode: "1234567" }],
    ["12345", { backupCode: "12345" }],
    ["123 456", { backupCode: "123 456" }],
    // Arabic keyboards type Arabic-Indic digits: they are the same six digits.
    ["١٢٣٤٥٦", { code: "123456" }],
    ["۱۲۳۴۵۶", { code: "123456" }],
    ["١٢٣ ٤٥٦", { backupCode: "123 456" }],
    [" abcd-1234 ", { backupCode: "abcd-1234" }],
  ];
  it.each(rows)("%j", (typed, expected) => {
    expect(account.twoFactorCodeBody(typed)).toStrictEqual(expected);
  });
});

describe("deleteAccount", () => {
  const hash = () => new Uint8Array(32).fill(7);
  const hashText = bytesToBase64(hash());

  const rows: [string, string, unknown][] = [
    ["without a code", "  ", { authHash: hashText, confirmEmail: "Me@Example.com" }],
    ["with an app code", " 123456 ", { authHash: hashText, confirmEmail: "Me@Example.com", code: "123456" }],
    [
      "with a backup code",
      "abcd-efgh",
      { authHash: hashText, confirmEmail: "Me@Example.com", backupCode: "abcd-efgh" },
    ],
  ];

  it.each(rows)("sends the hash, the trimmed address and the code body %s", async (_name, code, body) => {
    const { session, requests: sent } = sessionOver(success(f.vaultKeyRecord), success({ deleted: true }));
    const authHash = hash();
    const result = await account.deleteAccount(
      session,
      { password: "pw", email: " Me@Example.com ", code },
      keysFor(authHash),
    );
    expect(result).toStrictEqual({ ok: true, data: { deleted: true } });
    expect(sent.map((r) => [r.url, r.request.method, r.request.body])).toStrictEqual([
      [`${f.origin}/api/auth/vault-key`, "GET", undefined],
      [`${f.origin}/api/account/delete`, "POST", JSON.stringify(body)],
    ]);
    expect(authHash.every((b) => b === 0)).toBe(true);
  });

  it("passes on a failure to fetch the vault-key record and sends nothing more", async () => {
    // Too large for the account layer's copy of the record.
    const { session, requests: sent } = sessionOver(success({ ...f.vaultKeyRecord, wrapTag: "A".repeat(10_001) }));
    expect(
      await account.deleteAccount(session, { password: "pw", email: "e", code: "" }, keysFor(hash())),
    ).toStrictEqual({
      ok: false,
      code: "error",
    });
    expect(sent.map((r) => r.url)).toStrictEqual([`${f.origin}/api/auth/vault-key`]);
  });

  it("wipes the hash when encoding it fails", async () => {
    const { session, requests: sent } = sessionOver(success(f.vaultKeyRecord));
    const authHash = hash();
    const deps: DeleteAccountDeps = {
      ...keysFor(authHash),
      bytesToBase64: () => {
        throw new Error("encode");
      },
    };
    await expect(account.deleteAccount(session, { password: "pw", email: "e", code: "" }, deps)).rejects.toThrow(
      "encode",
    );
    expect(authHash.every((b) => b === 0)).toBe(true);
    expect(sent).toHaveLength(1);
  });

  it("reports the service's refusal", async () => {
    const { session } = sessionOver(success(f.vaultKeyRecord), failure(400, { code: "confirm_mismatch" }));
    expect(
      await account.deleteAccount(session, { password: "pw", email: "e", code: "" }, keysFor(hash())),
    ).toStrictEqual({
      ok: false,
      code: "confirm_mismatch",
    });
  });
});
