import { describe, expect, it } from "vitest";
import { ApiClient, HelloApiClient } from "./client";
import type { ApiResult } from "./transport";
import { scriptedHttp, success } from "../test-support/scripted-http";
import { b64, collectionId, itemId, kdfParams, origin, token } from "../test-support/api-fixtures";

const auth = { authorization: `Bearer ${token}` };
const jsonBody = { "content-type": "application/json" };
const authJson = { ...auth, ...jsonBody };

const sealed = { ciphertext: b64, iv: b64, tag: b64, encryptedName: b64, nameIv: b64, nameTag: b64 };
const signupBody = {
  email: "a@b.c",
  locale: "en" as const,
  authHash: b64,
  kdfSalt: b64,
  kdfParams,
  wrappedVaultKey: b64,
  wrapIv: b64,
  wrapTag: b64,
};

type Call = (api: ApiClient, hello: HelloApiClient) => Promise<ApiResult<unknown>>;

// [operation, call, method, path, headers, body text or undefined]
const requests: [string, Call, string, string, Record<string, string>, string | undefined][] = [
  ["prelogin", (a) => a.prelogin(" A@B.c"), "POST", "/api/desktop/prelogin", jsonBody, '{"email":" A@B.c"}'],
  [
    "login without a device id",
    (a) => a.login({ email: "a@b.c", authHash: b64, deviceName: "Nuvrel — Windows", replaceDevice: false }),
    "POST",
    "/api/desktop/login",
    jsonBody,
    `{"email":"a@b.c","authHash":"${b64}","deviceName":"Nuvrel — Windows","replaceDevice":false}`,
  ],
  [
    "login with a device id",
    (a) => a.login({ replaceDevice: false, deviceName: "d", deviceId: "dev", authHash: "h", email: "e" }),
    "POST",
    "/api/desktop/login",
    jsonBody,
    '{"email":"e","authHash":"h","deviceId":"dev","deviceName":"d","replaceDevice":false}',
  ],
  ...(["code", "backupCode", "pinAuth", "emailCode"] as const).map(
    (step): [string, Call, string, string, Record<string, string>, string] => [
      `secondFactor with ${step}`,
      (a) =>
        a.secondFactor({ replaceDevice: false, [step]: "123456", ticket: "t" } as Parameters<
          ApiClient["secondFactor"]
        >[0]),
      "POST",
      "/api/desktop/login/2fa",
      jsonBody,
      `{"ticket":"t","${step}":"123456","replaceDevice":false}`,
    ],
  ),
  ["loginEmailCode", (a) => a.loginEmailCode("t"), "POST", "/api/desktop/login/2fa/email", jsonBody, '{"ticket":"t"}'],
  [
    "signup",
    (a) => a.signup({ ...signupBody, extra: "not sent" } as typeof signupBody),
    "POST",
    "/api/desktop/signup",
    jsonBody,
    JSON.stringify(signupBody),
  ],
  ["logout", (a) => a.logout(token), "POST", "/api/desktop/logout", authJson, "{}"],
  [
    "account, GET by default",
    (a) => a.account(token, "/api/account/recovery"),
    "GET",
    "/api/account/recovery",
    auth,
    undefined,
  ],
  [
    "account with method and body",
    (a) => a.account(token, "/api/account/2fa/disable", { method: "POST", body: { code: "123456" } }),
    "POST",
    "/api/account/2fa/disable",
    authJson,
    '{"code":"123456"}',
  ],
  ["vaultKey", (a) => a.vaultKey(token), "GET", "/api/auth/vault-key", auth, undefined],
  ["autoSave", (a) => a.autoSave(token), "GET", "/api/account/auto-save", auth, undefined],
  [
    "setAutoSave",
    (a) => a.setAutoSave(token, { cards: true }),
    "POST",
    "/api/account/auto-save",
    authJson,
    '{"cards":true}',
  ],
  ["items", (a) => a.items(token), "GET", "/api/vault/items", auth, undefined],
  ["sync", (a) => a.sync(token, 1234567), "GET", "/api/vault/sync?since=1234567", auth, undefined],
  [
    "putItem",
    (a) => a.putItem(token, itemId, { baseVersion: 0, ...sealed }),
    "PUT",
    `/api/vault/items/${itemId}`,
    authJson,
    JSON.stringify({ ...sealed, baseVersion: 0 }),
  ],
  [
    "deleteItem",
    (a) => a.deleteItem(token, itemId, 7),
    "DELETE",
    `/api/vault/items/${itemId}?baseVersion=7`,
    auth,
    undefined,
  ],
  ["folders", (a) => a.folders(token), "GET", "/api/vault/folders", auth, undefined],
  [
    "putFolders",
    (a) => a.putFolders(token, { baseVersion: 2, tag: "t", iv: "i", ciphertext: "c" }),
    "PUT",
    "/api/vault/folders",
    authJson,
    '{"ciphertext":"c","iv":"i","tag":"t","baseVersion":2}',
  ],
  ["shared", (a) => a.shared(token), "GET", "/api/desktop/shared", auth, undefined],
  [
    "putSharedItem",
    (a) => a.putSharedItem(token, collectionId, itemId, { ...sealed, baseVersion: 4, keyVersion: 2 }),
    "PUT",
    `/api/collections/${collectionId}/items/${itemId}`,
    authJson,
    JSON.stringify({ ...sealed, keyVersion: 2, baseVersion: 4 }),
  ],
  [
    "deleteSharedItem",
    (a) => a.deleteSharedItem(token, collectionId, itemId, 0),
    "DELETE",
    `/api/collections/${collectionId}/items/${itemId}?baseVersion=0`,
    auth,
    undefined,
  ],
  [
    "pinSetup",
    (a) => a.pinSetup(token, { pinAuth: "p", authHash: "h" }),
    "POST",
    "/api/pin/setup",
    authJson,
    '{"authHash":"h","pinAuth":"p"}',
  ],
  ["pinUnlock", (a) => a.pinUnlock(token, "p"), "POST", "/api/pin/unlock", authJson, '{"pinAuth":"p"}'],
  ["pinDisable", (a) => a.pinDisable(token), "DELETE", "/api/pin", auth, undefined],
  ["helloSetup", (_, h) => h.helloSetup(token, "h"), "POST", "/api/desktop/hello/setup", authJson, '{"authHash":"h"}'],
  ["helloUnlock", (_, h) => h.helloUnlock(token), "POST", "/api/desktop/hello/unlock", authJson, "{}"],
  ["helloDisable", (_, h) => h.helloDisable(token), "DELETE", "/api/desktop/hello", auth, undefined],
];

describe("requests", () => {
  it.each(requests)("%s", async (_name, call, method, path, headers, body) => {
    const { http, requests: sent } = scriptedHttp(success(null));
    await call(new ApiClient(origin, http, "/api/desktop"), new HelloApiClient(origin, http));
    expect(sent).toHaveLength(1);
    const [{ url, request }] = sent as [(typeof sent)[number]];
    expect(url).toBe(origin + path);
    const expected = { method, headers, credentials: "omit", cache: "no-store", redirect: "manual" };
    expect(request).toStrictEqual(body === undefined ? expected : { ...expected, body });
  });

  it("the base path is the client's", async () => {
    const { http, requests: sent } = scriptedHttp(success(null));
    await new ApiClient(origin, http, "/api/phone").shared(token);
    await new HelloApiClient(origin, http, "/api/phone").helloDisable(token);
    expect(sent.map((r) => r.url)).toStrictEqual([`${origin}/api/phone/shared`, `${origin}/api/phone/hello`]);
  });
});

describe("paths", () => {
  it("ids are percent-encoded as URI components", async () => {
    const { http, requests: sent } = scriptedHttp(success(null));
    const api = new ApiClient(origin, http);
    await api.deleteItem(token, "a/b?c#d e%", 1);
    await api.deleteSharedItem(token, "../x", "é", 1);
    expect(sent.map((r) => r.url.slice(origin.length))).toStrictEqual([
      "/api/vault/items/a%2Fb%3Fc%23d%20e%25?baseVersion=1",
      "/api/collections/..%2Fx/items/%C3%A9?baseVersion=1",
    ]);
  });

  const refusedArguments: [string, (api: ApiClient) => Promise<ApiResult<unknown>>][] = [
    ["an id with a lone surrogate", (a) => a.putItem(token, "\ud800", { ...sealed, baseVersion: 0 })],
    ["a collection id with a lone surrogate", (a) => a.deleteSharedItem(token, "\udfff", itemId, 1)],
    ["a fractional version", (a) => a.deleteItem(token, itemId, 1.5)],
    ["a version beyond 2^53-1", (a) => a.deleteSharedItem(token, collectionId, itemId, 2 ** 53)],
    ["a revision that is not a number", (a) => a.sync(token, Number.NaN)],
    ["a token that could split a header", (a) => a.items(`${token}\r\nx-evil: 1`)],
    ["an empty token", (a) => a.items("")],
  ];

  it.each(refusedArguments)("%s is refused unsent", async (_name, call) => {
    const { http, requests: sent } = scriptedHttp(success(null));
    expect(await call(new ApiClient(origin, http))).toStrictEqual({ ok: false, status: 0, code: "bad_request" });
    expect(sent).toHaveLength(0);
  });

  it("negative zero is written as 0", async () => {
    const { http, requests: sent } = scriptedHttp(success(null));
    await new ApiClient(origin, http).deleteItem(token, itemId, -0);
    expect(sent[0]?.url).toBe(`${origin}/api/vault/items/${itemId}?baseVersion=0`);
  });
});

describe("account path guard", () => {
  const allowed = [
    "/api/account/recovery",
    "/api/account/recovery-key",
    "/api/account/recovery-email",
    "/api/account/preferences",
    "/api/account/delete",
    "/api/account/2fa",
    "/api/account/2fa/disable",
    "/api/account/2fa/email-code",
    "/api/account/2fa/totp/setup",
    "/api/account/2fa/totp/confirm",
    "/api/devices",
    "/api/devices/5d41402a-bc4b-4a76-b971-9d911017c592",
    "/api/devices/------------------------------------",
    "/api/auth/vault-key",
  ];
  const refused = [
    "/api/account/auto-save",
    "/api/account/recovery/",
    "/api/account/recovery-keys",
    "/api/account/recovery?x=1",
    "/api/account/2fa/totp",
    "/api/account/2fa/",
    "/api/devices/5D41402A-BC4B-4A76-B971-9D911017C592",
    "/api/devices/5d41402a-bc4b-4a76-b971-9d911017c59",
    "/api/devices/5d41402a-bc4b-4a76-b971-9d911017c5922",
    "/api/devices/5d41402a-bc4b-4a76-b971-9d911017c592/x",
    "/api/devices/../account/delete/aaaaaaaaaaaaaaaaaaaaa",
    "/api/devices\n",
    "/api/auth/vault-key\n",
    "api/auth/vault-key",
    "//evil.test/api/devices",
    "/API/devices",
    "/api/vault/items",
    "",
  ];

  it.each(allowed)("sends %s", async (path) => {
    const { http, requests: sent } = scriptedHttp(success({ any: 1 }));
    expect(await new ApiClient(origin, http).account(token, path)).toStrictEqual({ ok: true, data: { any: 1 } });
    expect(sent[0]?.url).toBe(origin + path);
  });

  it.each(refused)("refuses %j without sending", async (path) => {
    const { http, requests: sent } = scriptedHttp(success(null));
    expect(await new ApiClient(origin, http).account(token, path)).toStrictEqual({
      ok: false,
      status: 0,
      code: "bad_request",
    });
    expect(sent).toHaveLength(0);
  });

  it("refuses a method outside the four and a GET with a body", async () => {
    const { http, requests: sent } = scriptedHttp(success(null));
    const api = new ApiClient(origin, http);
    const patch = { method: "PATCH" } as unknown as { method: "GET" };
    expect((await api.account(token, "/api/devices", patch)).ok).toBe(false);
    expect((await api.account(token, "/api/devices", { body: {} })).ok).toBe(false);
    expect(sent).toHaveLength(0);
  });
});

it("operations work when taken off the client", async () => {
  const { http } = scriptedHttp(success({ logins: false, cards: true }));
  const { autoSave } = new ApiClient(origin, http);
  expect(await autoSave(token)).toStrictEqual({ ok: true, data: { logins: false, cards: true } });
});
