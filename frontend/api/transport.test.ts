import { describe, expect, it } from "vitest";
import { ApiClient, HelloApiClient } from "./client";
import { failure, json, type ScriptedAnswer, scriptedHttp, success } from "../test-support/scripted-http";
import { origin, share44, token } from "../test-support/api-fixtures";

const prefs = { logins: true, cards: false };

// Every answer goes through the same reader; `autoSave` stands for the operations with a schema.
describe("answer envelopes", () => {
  const rows: [string, ScriptedAnswer, unknown][] = [
    ["2xx success envelope", success(prefs), { ok: true, data: prefs }],
    ["201 and 299 count as success", success(prefs, 299), { ok: true, data: prefs }],
    ["members outside the schema are dropped", success({ ...prefs, extra: 1 }), { ok: true, data: prefs }],
    [
      "a __proto__ member is dropped like any other",
      { status: 200, text: '{"ok":true,"data":{"__proto__":{"logins":false},"logins":true,"cards":false}}' },
      { ok: true, data: prefs },
    ],
    [
      "an inherited-looking member does not make an envelope",
      { status: 500, text: '{"__proto__":{"ok":false},"error":{"code":"x"}}' },
      { ok: false, status: 500, code: "error" },
    ],
    [
      "invalid data is bad_response with status 0",
      success({ logins: true }),
      { ok: false, status: 0, code: "bad_response" },
    ],
    ["null data against an object schema", success(null), { ok: false, status: 0, code: "bad_response" }],
    ["200 non-JSON body", { status: 200, text: "<html>hi</html>" }, { ok: false, status: 200, code: "error" }],
    ["200 empty body", { status: 200, text: "" }, { ok: false, status: 200, code: "error" }],
    ["200 ok true without data", json(200, { ok: true }), { ok: false, status: 200, code: "error" }],
    ["ok must be exactly true", json(200, { ok: "true", data: prefs }), { ok: false, status: 200, code: "error" }],
    ["a JSON array is no envelope", json(200, [{ ok: true, data: prefs }]), { ok: false, status: 200, code: "error" }],
    ["success envelope with a 4xx status", success(prefs, 404), { ok: false, status: 404, code: "error" }],
    ["500 with an error envelope", failure(500, { code: "boom" }), { ok: false, status: 500, code: "boom" }],
    ["500 with an HTML page", { status: 500, text: "<h1>oops</h1>" }, { ok: false, status: 500, code: "error" }],
    ["2xx with an error envelope keeps its status", failure(200, { code: "x" }), { ok: false, status: 200, code: "x" }],
    ["ok must be exactly false", json(400, { ok: 0, error: { code: "x" } }), { ok: false, status: 400, code: "error" }],
    ["error without code", failure(400, { ticket: "t" }), { ok: false, status: 400, code: "error" }],
    ["code that is not text", failure(400, { code: 7 }), { ok: false, status: 400, code: "error" }],
    ["error that is not an object", json(400, { ok: false, error: "x" }), { ok: false, status: 400, code: "error" }],
    ["empty ticket is left out", failure(401, { code: "c", ticket: "" }), { ok: false, status: 401, code: "c" }],
    [
      "ticket, methods and attemptsLeft 0 are kept",
      failure(401, { code: "c", ticket: "t1", methods: ["totp", "email"], attemptsLeft: 0, other: 1 }),
      { ok: false, status: 401, code: "c", ticket: "t1", methods: ["totp", "email"], attemptsLeft: 0 },
    ],
    ["ticket that is not text", failure(401, { code: "c", ticket: 5 }), { ok: false, status: 401, code: "error" }],
    [
      "methods with a non-text entry",
      failure(401, { code: "c", methods: ["totp", 1] }),
      { ok: false, status: 401, code: "error" },
    ],
    [
      "attemptsLeft not an integer",
      failure(401, { code: "c", attemptsLeft: 1.5 }),
      { ok: false, status: 401, code: "error" },
    ],
    [
      "attemptsLeft beyond 2^53-1",
      failure(401, { code: "c", attemptsLeft: 2 ** 53 }),
      { ok: false, status: 401, code: "error" },
    ],
    [
      "429 keeps the envelope's code",
      failure(429, { code: "slow_down" }),
      { ok: false, status: 429, code: "slow_down" },
    ],
    ["request fails", { fail: true }, { ok: false, status: 0, code: "network" }],
    ["body cut off", { status: 200, bodyFails: true }, { ok: false, status: 0, code: "network" }],
    ["redirect answer", failure(302, { code: "moved" }), { ok: false, status: 0, code: "network" }],
    ["status 0 (opaque answer)", success(prefs, 0), { ok: false, status: 0, code: "network" }],
  ];

  it.each(rows)("%s", async (_name, answer, expected) => {
    const { http } = scriptedHttp(answer);
    const result = await new ApiClient(origin, http).autoSave(token);
    expect(result).toStrictEqual(expected);
  });

  it("an operation that accepts any data takes null and arrays", async () => {
    for (const data of [null, [1, "a"], "text", 0]) {
      const { http } = scriptedHttp(success(data));
      expect(await new ApiClient(origin, http).logout(token)).toStrictEqual({ ok: true, data });
    }
  });

  it("a facility that throws instead of rejecting is a network failure", async () => {
    const http = () => {
      throw new Error("synchronous");
    };
    expect(await new ApiClient(origin, http).items(token)).toStrictEqual({ ok: false, status: 0, code: "network" });
  });
});

describe("authenticator client envelopes", () => {
  const rows: [string, ScriptedAnswer, unknown][] = [
    ["code of 64 characters", failure(410, { code: "g".repeat(64) }), { ok: false, status: 410, code: "g".repeat(64) }],
    // 64 code points that take two UTF-16 units each.
    [
      "code of 64 astral characters",
      failure(410, { code: "😀".repeat(64) }),
      { ok: false, status: 410, code: "😀".repeat(64) },
    ],
    ["code of 65 characters", failure(410, { code: "g".repeat(65) }), { ok: false, status: 410, code: "error" }],
    ["attemptsLeft is ignored", failure(400, { code: "c", attemptsLeft: 2 }), { ok: false, status: 400, code: "c" }],
    ["even when malformed", failure(400, { code: "c", attemptsLeft: "x" }), { ok: false, status: 400, code: "c" }],
    ["empty ticket left out", failure(400, { code: "c", ticket: "" }), { ok: false, status: 400, code: "c" }],
    ["success", success({ serverShare: share44 }), { ok: true, data: { serverShare: share44 } }],
  ];

  it.each(rows)("%s", async (_name, answer, expected) => {
    const { http } = scriptedHttp(answer);
    expect(await new HelloApiClient(origin, http).helloUnlock(token)).toStrictEqual(expected);
  });

  it("the main client keeps attemptsLeft and long codes", async () => {
    const { http } = scriptedHttp(failure(400, { code: "g".repeat(65), attemptsLeft: 2 }));
    expect(await new ApiClient(origin, http).pinUnlock(token, "AA==")).toStrictEqual({
      ok: false,
      status: 400,
      code: "g".repeat(65),
      attemptsLeft: 2,
    });
  });
});
