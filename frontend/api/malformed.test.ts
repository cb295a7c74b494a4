// Property: no answer, however malformed, makes an operation throw or return a value that fails
// its own schema. fast-check prints the seed and the shrunk answer of a failure, so it can be replayed.
import { fc, test } from "@fast-check/vitest";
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

// Defined rather than assigned, so that "__proto__" becomes a member as JSON.parse makes it.
function objectOf(members: readonly (readonly [string, unknown])[]): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of members) {
    Object.defineProperty(out, key, { value, enumerable: true, writable: true, configurable: true });
  }
  return out;
}

const scalar = fc.oneof(fc.constantFrom(null, true, false), fc.constantFrom(...numbers), fc.constantFrom(...texts));
const key = fc.constantFrom(...keys);

/** JSON values of the shapes and members the schemas know, nested at most `depth` deep. */
function json(depth: number): fc.Arbitrary<unknown> {
  if (depth === 0) return scalar;
  const inner = json(depth - 1);
  return fc.oneof(
    { arbitrary: scalar, weight: 4 },
    { arbitrary: fc.array(inner, { maxLength: 3 }), weight: 1 },
    { arbitrary: fc.array(fc.tuple(key, inner), { maxLength: 4 }).map(objectOf), weight: 1 },
  );
}

/** A valid value spoiled in a few places, about one in `1 / rate`: replaced, removed or added members and elements. */
function spoiled(value: unknown, rate: number): fc.Arbitrary<unknown> {
  let kept: fc.Arbitrary<unknown> = fc.constant(value);
  if (Array.isArray(value)) {
    const elements: unknown[] = value;
    kept = fc
      .tuple(fc.tuple(...elements.map((v) => spoiled(v, rate))), fc.option(json(2), { freq: 3 }), fc.boolean())
      .map(([out, added, repeat]) => {
        const list: unknown[] = [...out];
        if (added !== null && rate > 0) list.push(added);
        if (repeat && rate > 0) list.push(structuredClone(list[0] ?? null));
        return list;
      });
  } else if (typeof value === "object" && value !== null) {
    const entries = Object.entries(value);
    kept = fc
      .tuple(
        fc.tuple(...entries.map(([k, v]) => fc.tuple(fc.constant(k), spoiled(v, rate), fc.boolean()))),
        fc.option(fc.tuple(key, json(2)), { freq: 3 }),
      )
      .map(([members, extra]) => {
        // Members the schema does not name are dropped, whatever they hold.
        const out = members.filter(([, , drop]) => !(drop && rate > 0)).map(([k, v]) => [k, v] as const);
        return objectOf(extra !== null && rate > 0 ? [...out, extra] : out);
      });
  }
  if (rate === 0) return kept;
  const replaced = Math.max(1, Math.round(rate * 100));
  return fc.oneof({ arbitrary: json(2), weight: replaced }, { arbitrary: kept, weight: 100 - replaced });
}

const statuses = [
  0, 99, 100, 200, 201, 204, 299, 300, 302, 399, 400, 401, 403, 404, 409, 410, 429, 500, 599, 600, 200.5, -1,
];
const status = fc.oneof(fc.constantFrom(200, 201), fc.constantFrom(...statuses));
const asText = ([code, body]: readonly [number, unknown]): ScriptedAnswer => ({
  status: code,
  text: JSON.stringify(body),
});

/** Answers to a call whose valid data is `valid`: failures, broken text, spoiled and made-up envelopes. */
function answers(valid: unknown): fc.Arbitrary<ScriptedAnswer> {
  const rate = fc.constantFrom(0, 0.01, 0.05, 0.15);
  const errorBody = { code: "c", ticket: "t", methods: ["totp"], attemptsLeft: 2 };
  return fc.oneof(
    { arbitrary: fc.constant<ScriptedAnswer>({ fail: true }), weight: 3 },
    { arbitrary: fc.constant<ScriptedAnswer>({ status: 200, bodyFails: true }), weight: 2 },
    {
      arbitrary: fc
        .tuple(status, fc.constantFrom("", "{", "nul", "<html>", '{"ok":true,"data":', "\ufeff{}"))
        .map(([code, text]): ScriptedAnswer => ({ status: code, text })),
      weight: 5,
    },
    {
      arbitrary: fc
        .tuple(
          status,
          rate.chain((r) => spoiled(valid, r)).map((data) => ({ ok: true, data })),
        )
        .map(asText),
      weight: 45,
    },
    {
      arbitrary: fc
        .tuple(
          status,
          json(3).map((data) => ({ ok: true, data })),
        )
        .map(asText),
      weight: 10,
    },
    {
      arbitrary: fc
        .tuple(
          status,
          fc
            .tuple(
              fc.constantFrom(false, 0, "false", null),
              rate.chain((r) => spoiled(errorBody, r)),
            )
            .map(([ok, error]) => ({ ok, error })),
        )
        .map(asText),
      weight: 20,
    },
    { arbitrary: fc.tuple(status, json(4)).map(asText), weight: 15 },
  );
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
  it.each(cases)("%s never throws and returns only valid values", async (_name, call, schema, valid, hello) => {
    let successes = 0;
    await fc.assert(
      fc.asyncProperty(answers(valid), async (answer) => {
        const { http } = scriptedHttp(answer);
        const result = await call(new ApiClient(f.origin, http), new HelloApiClient(f.origin, http));
        checkApiResult(result, schema, hello);
        if (result.ok) successes += 1;
      }),
      { numRuns: rounds },
    );
    // The answers must reach the success path, or the property says little.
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

  describe.each(accountCases)("%s", (_name, call, schema, valid) => {
    test.prop([answers(valid)], { numRuns: rounds })("never throws and returns only valid values", async (answer) => {
      const { http } = scriptedHttp(answer);
      const api = new ApiClient(f.origin, http);
      const result = await call({ account: (path, request) => api.account(f.token, path, request) });
      if (result.ok) {
        expect(schema.safeParse(result.data).data).toStrictEqual(result.data);
      } else {
        expect(Object.keys(result).sort()).toStrictEqual(["code", "ok"]);
        expect(typeof result.code).toBe("string");
      }
    });
  });
});
