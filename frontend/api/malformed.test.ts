// Property: no answer, however malformed, makes an operation throw or return a value that fails
// its own schema. Answers are drawn from a seeded generator so that a failure can be replayed.
import { describe, expect, it } from "vitest";
import type * as z from "zod/mini";
import * as account from "./account";
import type { AccountResult, AccountSession } from "./account";
import { ApiClient, HelloApiClient } from "./client";
import * as s from "./schemas";
import type { ScriptedAnswer } from "../test-support/scripted-http";
import { scriptedHttp } from "../test-support/scripted-http";
import type { ApiResult } from "./transport";
import * as f from "../test-support/api-fixtures";

function prng(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

type Random = () => number;
const pickFrom = <T>(rnd: Random, list: readonly T[]): T => list[Math.floor(rnd() * list.length)] as T;

const numbers = [0, -0, 1, -1, 2.5, 43, 44, 2 ** 53 - 1, 2 ** 53, -(2 ** 53), 1e308, -1e-308];
const texts = [
  "",
  "a",
  "A===",
  "AAAA",
  f.share44,
  f.b64,
  f.itemId,
  f.token,
  "nvd_",
  "😀".repeat(33),
  "g".repeat(65),
  "READ",
  "EDIT",
  "ar-IQ",
  "true",
  "<html>",
];
const keys = [
  ...["ok", "data", "error", "code", "ticket", "methods", "attemptsLeft", "__proto__", "constructor"],
  ...Object.keys({
    ...f.itemRecord,
    ...f.sharedListing,
    ...f.collection,
    ...f.collection.seal,
    ...f.vaultKeyRecord,
    ...f.kdfParams,
    ...f.device,
  }),
  ...[
    "changes",
    "revision",
    "more",
    "reset",
    "deleted",
    "items",
    "folders",
    "serverShare",
    "logins",
    "cards",
    "token",
    "deviceId",
    "version",
  ],
];

function randomJson(rnd: Random, depth: number): unknown {
  const kind = Math.floor(rnd() * (depth > 0 ? 6 : 4));
  switch (kind) {
    case 0:
      return pickFrom(rnd, [null, true, false]);
    case 1:
      return pickFrom(rnd, numbers);
    case 2:
    case 3:
      return pickFrom(rnd, texts);
    case 4:
      return Array.from({ length: Math.floor(rnd() * 4) }, () => randomJson(rnd, depth - 1));
    default: {
      const out: Record<string, unknown> = {};
      const n = Math.floor(rnd() * 5);
      // Defined rather than assigned, so that "__proto__" becomes a member as JSON.parse makes it.
      for (let i = 0; i < n; i += 1) {
        Object.defineProperty(out, pickFrom(rnd, keys), {
          value: randomJson(rnd, depth - 1),
          enumerable: true,
          writable: true,
          configurable: true,
        });
      }
      return out;
    }
  }
}

/** Spoils a valid value in a few places: replaced, removed or added members and elements. */
function mutate(rnd: Random, value: unknown, rate: number): unknown {
  if (rnd() < rate) return randomJson(rnd, 2);
  if (Array.isArray(value)) {
    const out = value.map((v) => mutate(rnd, v, rate));
    if (rnd() < rate * 2) out.push(randomJson(rnd, 2));
    if (rnd() < rate) out.push(structuredClone(out[0] ?? null));
    return out;
  }
  if (typeof value === "object" && value !== null) {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) {
      if (rnd() < rate) continue;
      out[k] = mutate(rnd, v, rate);
    }
    // Members the schema does not name are dropped, whatever they hold.
    if (rnd() < 0.3) {
      Object.defineProperty(out, pickFrom(rnd, keys), {
        value: randomJson(rnd, 2),
        enumerable: true,
        writable: true,
        configurable: true,
      });
    }
    return out;
  }
  return value;
}

const rates = [0, 0.01, 0.05, 0.15];

const statuses = [
  0, 99, 100, 200, 201, 204, 299, 300, 302, 399, 400, 401, 403, 404, 409, 410, 429, 500, 599, 600, 200.5, -1,
];

function randomAnswer(rnd: Random, valid: unknown): ScriptedAnswer {
  const roll = rnd();
  if (roll < 0.03) return { fail: true };
  if (roll < 0.05) return { status: 200, bodyFails: true };
  const status = rnd() < 0.5 ? pickFrom(rnd, [200, 201]) : pickFrom(rnd, statuses);
  let body: unknown;
  if (roll < 0.1) return { status, text: pickFrom(rnd, ["", "{", "nul", "<html>", '{"ok":true,"data":', "\ufeff{}"]) };
  else if (roll < 0.55) body = { ok: true, data: mutate(rnd, valid, pickFrom(rnd, rates)) };
  else if (roll < 0.65) body = { ok: true, data: randomJson(rnd, 3) };
  else if (roll < 0.85)
    body = {
      ok: pickFrom(rnd, [false, false, 0, "false", null]),
      error: mutate(rnd, { code: "c", ticket: "t", methods: ["totp"], attemptsLeft: 2 }, pickFrom(rnd, rates)),
    };
  else body = randomJson(rnd, 4);
  return { status, text: JSON.stringify(body) };
}

const failureKeys = new Set(["ok", "status", "code", "ticket", "methods", "attemptsLeft"]);

function checkApiResult(result: ApiResult<unknown>, schema: z.ZodMiniType, hello: boolean): void {
  if (result.ok) {
    const again = schema.safeParse(result.data);
    expect(again.success).toBe(true);
    expect(again.data).toStrictEqual(result.data);
    return;
  }
  expect(Object.keys(result).every((k) => failureKeys.has(k))).toBe(true);
  expect(typeof result.code).toBe("string");
  expect(result.status === 0 || (Number.isInteger(result.status) && result.status >= 100 && result.status <= 599)).toBe(
    true,
  );
  if (result.status === 0) expect(["network", "bad_response", "bad_request"]).toContain(result.code);
  if (result.status >= 300 && result.status <= 399) expect.unreachable("a redirect was read as an answer");
  if (result.ticket !== undefined) expect(result.ticket).not.toBe("");
  if (result.methods !== undefined) expect(result.methods.every((m) => typeof m === "string")).toBe(true);
  if (result.attemptsLeft !== undefined) expect(hello || !Number.isSafeInteger(result.attemptsLeft)).toBe(false);
  if (hello) expect(Array.from(result.code).length).toBeLessThanOrEqual(64);
}

type Case = readonly [
  string,
  (api: ApiClient, hello: HelloApiClient) => Promise<ApiResult<unknown>>,
  z.ZodMiniType,
  unknown,
  boolean,
];

const sealed = { ciphertext: "", iv: "", tag: "", encryptedName: "", nameIv: "", nameTag: "", baseVersion: 1 };
const page = { changes: [f.itemRecord, f.tombstone], revision: 1, more: true, reset: false };

const cases: Case[] = [
  ["prelogin", (a) => a.prelogin("e"), s.preloginRecord, f.preloginRecord, false],
  [
    "login",
    (a) => a.login({ email: "e", authHash: "h", deviceName: "d", replaceDevice: false }),
    s.tokenRecord,
    f.tokenRecord,
    false,
  ],
  [
    "secondFactor",
    (a) => a.secondFactor({ ticket: "t", backupCode: "b", replaceDevice: false }),
    s.tokenRecord,
    f.tokenRecord,
    false,
  ],
  ["loginEmailCode", (a) => a.loginEmailCode("t"), s.anyData, null, false],
  [
    "signup",
    (a) =>
      a.signup({
        email: "",
        locale: "en",
        authHash: "",
        kdfSalt: "",
        kdfParams: f.kdfParams,
        wrappedVaultKey: "",
        wrapIv: "",
        wrapTag: "",
      }),
    s.anyData,
    {},
    false,
  ],
  ["logout", (a) => a.logout(f.token), s.anyData, {}, false],
  ["account", (a) => a.account(f.token, "/api/devices"), s.anyData, { devices: [f.device] }, false],
  ["vaultKey", (a) => a.vaultKey(f.token), s.vaultKeyRecord, f.vaultKeyRecord, false],
  ["autoSave", (a) => a.autoSave(f.token), s.autoSavePreference, { logins: true, cards: false }, false],
  [
    "setAutoSave",
    (a) => a.setAutoSave(f.token, { cards: false }),
    s.autoSavePreference,
    { logins: true, cards: false },
    false,
  ],
  ["items", (a) => a.items(f.token), s.itemListing, { items: [f.itemRecord, f.itemRecord], revision: 1 }, false],
  ["sync", (a) => a.sync(f.token, 3), s.changePage, page, false],
  ["putItem", (a) => a.putItem(f.token, f.itemId, sealed), s.putItemAnswer, { item: f.itemRecord }, false],
  [
    "deleteItem",
    (a) => a.deleteItem(f.token, f.itemId, 1),
    s.deletionRecord,
    { deleted: true, version: 1, revision: 2 },
    false,
  ],
  ["folders", (a) => a.folders(f.token), s.folderAnswer, { folders: f.folderRecord }, false],
  [
    "putFolders",
    (a) => a.putFolders(f.token, { ciphertext: "", iv: "", tag: "", baseVersion: 0 }),
    s.folderAnswer,
    { folders: f.folderRecord },
    false,
  ],
  ["shared", (a) => a.shared(f.token), s.sharedListing, f.sharedListing, false],
  [
    "putSharedItem",
    (a) => a.putSharedItem(f.token, f.collectionId, f.itemId, { ...sealed, keyVersion: 1 }),
    s.sharedWriteAnswer,
    { version: 2 },
    false,
  ],
  ["deleteSharedItem", (a) => a.deleteSharedItem(f.token, f.collectionId, f.itemId, 1), s.anyData, null, false],
  [
    "pinSetup",
    (a) => a.pinSetup(f.token, { authHash: "", pinAuth: "" }),
    s.serverShareAnswer,
    { serverShare: f.share44 },
    false,
  ],
  ["pinUnlock", (a) => a.pinUnlock(f.token, ""), s.serverShareAnswer, { serverShare: f.share44 }, false],
  ["pinDisable", (a) => a.pinDisable(f.token), s.anyData, null, false],
  ["helloSetup", (_, h) => h.helloSetup(f.token, ""), s.helloServerShareAnswer, { serverShare: f.share44 }, true],
  ["helloUnlock", (_, h) => h.helloUnlock(f.token), s.helloServerShareAnswer, { serverShare: f.share44 }, true],
  ["helloDisable", (_, h) => h.helloDisable(f.token), s.anyData, null, true],
];

const rounds = 300;

describe("malformed answers", () => {
  it.each(cases)("%s never throws and returns only valid values", async (name, call, schema, valid, hello) => {
    const rnd = prng(Array.from(name).reduce((h, c) => Math.imul(h, 31) + c.charCodeAt(0), 7));
    let successes = 0;
    for (let round = 0; round < rounds; round += 1) {
      const answer = randomAnswer(rnd, valid);
      const { http } = scriptedHttp(answer);
      const result = await call(new ApiClient(f.origin, http), new HelloApiClient(f.origin, http));
      checkApiResult(result, schema, hello);
      if (result.ok) successes += 1;
    }
    // The generator must reach the success path, or the property says little.
    expect(successes).toBeGreaterThan(0);
  });

  type AccountCase = readonly [
    string,
    (session: AccountSession) => Promise<AccountResult<unknown>>,
    z.ZodMiniType,
    unknown,
  ];
  const accountCases: AccountCase[] = [
    ["getVaultKeyRecord", account.getVaultKeyRecord, s.accountVaultKeyRecord, f.vaultKeyRecord],
    [
      "getRecoveryStatus",
      account.getRecoveryStatus,
      s.recoveryStatus,
      { hasRecoveryKey: true, recoverySetAt: null, recoveryEmail: "e" },
    ],
    [
      "getTwoFactorStatus",
      account.getTwoFactorStatus,
      s.twoFactorStatus,
      { enabled: true, backupCodesLeft: 3, emailFallback: true },
    ],
    ["startTotpSetup", account.startTotpSetup, s.totpSetup, { otpauthUri: "otpauth://totp/x", secret: "S" }],
    ["confirmTotp", (x) => account.confirmTotp(x, "123456"), s.backupCodes, { backupCodes: ["a", "b"] }],
    ["listDevices", account.listDevices, s.deviceList, { devices: [f.device, f.device] }],
    ["getPreferences", account.getPreferences, s.preferences, { dateLocale: "ar-EG" }],
  ];

  it.each(accountCases)("%s never throws and returns only valid values", async (name, call, schema, valid) => {
    const rnd = prng(Array.from(name).reduce((h, c) => Math.imul(h, 31) + c.charCodeAt(0), 11));
    for (let round = 0; round < rounds; round += 1) {
      const { http } = scriptedHttp(randomAnswer(rnd, valid));
      const api = new ApiClient(f.origin, http);
      const result = await call({ account: (path, request) => api.account(f.token, path, request) });
      if (result.ok) {
        expect(schema.safeParse(result.data).data).toStrictEqual(result.data);
      } else {
        expect(Object.keys(result).sort()).toStrictEqual(["code", "ok"]);
        expect(typeof result.code).toBe("string");
      }
    }
  });
});
