import { describe, expect, it } from "vitest";
import * as z from "zod/mini";
import { HttpFailure, type HttpFacility, type HttpRequest } from "../api/http";
import { networkFailure, send } from "../api/transport";
import { minKdfParams } from "../crypto/kdf";
import { createHost, escapedPart, isHost, type HostPort, type HostScope } from "./host";

/** A stand-in host: records every message and answers from a script. */
function fakeHost(answer: (message: Record<string, unknown>) => unknown) {
  const messages: Record<string, unknown>[] = [];
  const port: HostPort = {
    postMessage: (text) => {
      const message = JSON.parse(text) as Record<string, unknown>;
      messages.push(message);
      return Promise.resolve(answer(message));
    },
  };
  const scope: HostScope = {};
  return { messages, scope, host: createHost(port, scope) };
}

const ok = (value: unknown): string => JSON.stringify({ ok: true, value });
const refused = (error: string): string => JSON.stringify({ ok: false, error });

describe("isHost", () => {
  it("is true only where the bridge's message handler exists", () => {
    expect(isHost({})).toBe(false);
    expect(isHost({ webkit: { messageHandlers: {} } })).toBe(false);
    expect(isHost({ webkit: { messageHandlers: { nuvrel: {} } } })).toBe(false);
    expect(isHost({ webkit: { messageHandlers: { nuvrel: { postMessage: () => Promise.resolve() } } } })).toBe(true);
  });
});

describe("host commands", () => {
  it("send each command by name with its arguments and read the answer", async () => {
    const rows: [string, (h: ReturnType<typeof fakeHost>["host"]) => Promise<unknown>, unknown, unknown, unknown][] = [
      ["store_get", (h) => h.storeGet("session"), { key: "session" }, "{}", "{}"],
      ["store_get", (h) => h.storeGet("pin"), { key: "pin" }, null, null],
      ["store_get", (h) => h.storeGet("pin"), { key: "pin" }, 42, null],
      ["store_get", (h) => h.storeGet("hello"), { key: "hello" }, { pin: 1 }, null],
      ["store_set", (h) => h.storeSet("hello", "v"), { key: "hello", value: "v" }, null, null],
      ["store_delete", (h) => h.storeDelete("pin"), { key: "pin" }, null, null],
      ["cache_read", (h) => h.cacheRead(), {}, "copy", "copy"],
      ["cache_write", (h) => h.cacheWrite("copy"), { value: "copy" }, null, null],
      ["cache_delete", (h) => h.cacheDelete(), {}, null, null],
      ["clipboard_copy", (h) => h.clipboardCopy("pw"), { text: "pw" }, null, null],
      ["open_settings_page", (h) => h.openSettingsPage(), {}, null, null],
      ["open_legal_page", (h) => h.openLegalPage("privacy"), { page: "privacy" }, null, null],
      [
        "tray_labels",
        (h) => h.trayLabels({ open: "o", lock: "l", quit: "q" }),
        { open: "o", lock: "l", quit: "q" },
        null,
        null,
      ],
      ["hello_available", (h) => h.helloAvailable(), {}, false, false],
      ["hello_create", (h) => h.helloCreate(), {}, true, true],
      ["hello_sign", (h) => h.helloSign(Uint8Array.of(0, 255)), { challenge: [0, 255] }, [9, 8], Uint8Array.of(9, 8)],
      ["hello_sign", (h) => h.helloSign(Uint8Array.of(1)), { challenge: [1] }, null, null],
      [
        "update_check",
        (h) => h.updateCheck(),
        {},
        { version: "0.11.0", notes: null },
        { version: "0.11.0", notes: null },
      ],
      ["update_install", (h) => h.updateInstall(), {}, false, false],
      [
        "kdf_argon2id",
        (h) =>
          h.kdfArgon2id(Uint8Array.of(1, 2, 3), Uint8Array.of(4), { memoryKib: 19456, iterations: 2, parallelism: 1 }),
        { password: "AQID", salt: "BA==", params: { memoryKib: 19456, iterations: 2, parallelism: 1 } },
        "AAEC",
        Uint8Array.of(0, 1, 2),
      ],
      [
        "file_save",
        (h) => h.fileSave("x.csv", Uint8Array.of(97, 44, 98)),
        { name: "x.csv", data: "YSxi" },
        "/home/a/x.csv",
        "/home/a/x.csv",
      ],
      ["file_save", (h) => h.fileSave("x.csv", Uint8Array.of()), { name: "x.csv", data: "" }, "cancelled", null],
    ];
    for (const [name, call, args, answer, value] of rows) {
      const { host, messages } = fakeHost(() => ok(answer));
      await expect(call(host), name).resolves.toEqual({ ok: true, value });
      expect(messages, name).toEqual([{ kind: "command", name, args }]);
    }
  });

  it("send a text given as escaped parts as the same message as the text itself", async () => {
    const text = 'a "quoted" \\ line\nwith \u2028 and \ud83d\ude00';
    const whole = fakeHost(() => ok(null));
    const parts = fakeHost(() => ok(null));
    await expect(whole.host.cacheWrite(text)).resolves.toEqual({ ok: true, value: null });
    const escaped = [text.slice(0, 5), text.slice(5, 20), text.slice(20)].map(escapedPart);
    await expect(parts.host.cacheWrite({ escaped })).resolves.toEqual({ ok: true, value: null });
    expect(parts.messages).toEqual(whole.messages);
    expect(parts.messages).toEqual([{ kind: "command", name: "cache_write", args: { value: text } }]);
    const refusing = fakeHost(() => refused("disk full"));
    await expect(refusing.host.cacheWrite({ escaped })).resolves.toEqual({ ok: false, error: "disk full" });
  });

  it("turn error answers, odd answers and a failed post into error results", async () => {
    const rows: [unknown, string][] = [
      [refused("unknown key"), "unknown key"],
      ["not json", "malformed host answer"],
      [JSON.stringify({ ok: "yes" }), "malformed host answer"],
      [undefined, "malformed host answer"],
    ];
    for (const [answer, error] of rows) {
      const { host } = fakeHost(() => answer);
      await expect(host.storeGet("session")).resolves.toEqual({ ok: false, error });
    }
    const { host: copy } = fakeHost(() => ok(5));
    await expect(copy.cacheRead()).resolves.toEqual({ ok: false, error: "malformed host answer" });
    const { host: signing } = fakeHost(() => ok([256]));
    await expect(signing.helloSign(Uint8Array.of(1))).resolves.toEqual({ ok: false, error: "malformed host answer" });
    const { host: extra } = fakeHost(() => ok({ version: "1", notes: null, url: "x" }));
    await expect(extra.updateCheck()).resolves.toEqual({ ok: false, error: "malformed host answer" });
    const { host: deriving } = fakeHost(() => ok("not base64"));
    await expect(deriving.kdfArgon2id(Uint8Array.of(1), Uint8Array.of(2), minKdfParams)).resolves.toEqual({
      ok: false,
      error: "malformed host answer",
    });

    const failing = createHost({ postMessage: () => Promise.reject(new Error("no answer")) }, {});
    await expect(failing.cacheRead()).resolves.toEqual({ ok: false, error: "no answer" });
    await expect(createHost(undefined, {}).cacheRead()).resolves.toEqual({
      ok: false,
      error: "not running inside the host",
    });
  });
});

describe("host events", () => {
  it("reach the listeners of their name until each unsubscribes", () => {
    const { host, scope } = fakeHost(() => ok(null));
    const locks: (string | null)[] = [];
    const shortcuts: null[] = [];
    const stopLock = host.listen("nuvrel://lock", (reason) => locks.push(reason));
    const stopFailing = host.listen("nuvrel://lock", () => {
      throw new Error("listener failed");
    });
    host.listen("nuvrel://shortcut", (payload) => shortcuts.push(payload));
    const receive = scope.__nuvrelHostEvent;
    if (receive === undefined) throw new Error("no receiver installed");

    receive("nuvrel://lock", JSON.stringify("os-lock"));
    receive("nuvrel://lock", JSON.stringify({ odd: true }));
    receive("nuvrel://lock", "{not json");
    receive("nuvrel://shortcut", "null");
    receive("nuvrel://other", JSON.stringify("x"));
    stopLock();
    stopFailing();
    receive("nuvrel://lock", JSON.stringify("tray"));
    expect(locks).toEqual(["os-lock", null]);
    expect(shortcuts).toEqual([null]);
  });
});

describe("host HTTP facility", () => {
  const request: HttpRequest = {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: '{"a":1}',
    credentials: "omit",
    cache: "no-store",
    redirect: "manual",
  };

  it("sends the request through the host and reads status, headers and body", async () => {
    const { host, messages } = fakeHost(() => ok({ status: 401, headers: { "x-a": "1" }, body: '{"ok":false}' }));
    const answer = await host.http("http://127.0.0.1:47613/api/x", request);
    expect(answer.status).toBe(401);
    expect(answer.headers).toEqual({ "x-a": "1" });
    await expect(answer.text()).resolves.toBe('{"ok":false}');
    expect(messages).toEqual([
      {
        kind: "http",
        id: "1",
        request: {
          method: "POST",
          url: "http://127.0.0.1:47613/api/x",
          headers: { "content-type": "application/json" },
          body: '{"a":1}',
        },
      },
    ]);
  });

  it("rejects when the host refuses or the answer is malformed", async () => {
    for (const [answer, reason] of [
      [refused("redirect refused"), "redirect refused"],
      [refused("URL refused: outside the service origin"), "URL refused: outside the service origin"],
      [ok({ status: 200, headers: {}, body: 5 }), "malformed host answer"],
      [ok({ status: 42, headers: {}, body: "" }), "malformed host answer"],
    ] as const) {
      const { host } = fakeHost(() => answer);
      const outcome = host.http("http://127.0.0.1:47613/api/x", { ...request, method: "GET", body: undefined });
      await expect(outcome).rejects.toBeInstanceOf(HttpFailure);
      await expect(outcome).rejects.toThrow(reason);
    }
  });

  it("cancels through the host when the signal aborts", async () => {
    let finish: (text: string) => void = () => undefined;
    const messages: Record<string, unknown>[] = [];
    const host = createHost(
      {
        postMessage: (text) => {
          const message = JSON.parse(text) as Record<string, unknown>;
          messages.push(message);
          if (message["kind"] === "http_cancel") {
            finish(refused("cancelled"));
            return Promise.resolve(ok(null));
          }
          return new Promise((resolve) => (finish = resolve));
        },
      },
      {},
    );
    const controller = new AbortController();
    const outcome = host.http("http://127.0.0.1:47613/api/x", request, controller.signal);
    controller.abort();
    await expect(outcome).rejects.toThrow("cancelled");
    expect(messages[1]).toEqual({ kind: "http_cancel", id: "1" });
    await expect(host.http("http://127.0.0.1:47613/api/x", request, controller.signal)).rejects.toThrow("cancelled");
  });
});

describe("the API client over the host", () => {
  it("reads answers and turns a refused request into a network failure", async () => {
    const rows: [string, unknown][] = [
      [
        ok({ status: 200, headers: {}, body: JSON.stringify({ ok: true, data: { n: 1 } }) }),
        { ok: true, data: { n: 1 } },
      ],
      [refused("redirect refused"), networkFailure],
      [refused("URL refused: outside the service origin"), networkFailure],
    ];
    for (const [answer, result] of rows) {
      const { host } = fakeHost(() => answer);
      const http: HttpFacility = (url, request) => host.http(url, request);
      const transport = { origin: "http://127.0.0.1:47613", http, flavour: "api" } as const;
      await expect(
        send(transport, { method: "GET", path: "/api/desktop/n", schema: z.object({ n: z.number() }) }),
      ).resolves.toEqual(result);
    }
  });
});
