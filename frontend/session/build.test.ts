import { describe, expect, it } from "vitest";
import { createHost, type HostPort } from "./host";
import { buildVaultSession, type HostEnvironment } from "./build";
import { bridgeOverHost, lockOnHostEvent } from "./host-commands";
import { FakeHost, memorySetting } from "../test-support/host-fake";
import { deviceId, email, ok, origin, routes, ScriptedService, token } from "../test-support/test-service";

const sessionEntry = JSON.stringify({ token, email, deviceId });

describe("buildVaultSession", () => {
  it("inside the host reads the stored session through the store commands and reaches the service through the host's client", async () => {
    const host = new FakeHost();
    host.entries.set("session", sessionEntry);
    const service = new ScriptedService().answer(routes.vaultKey, { fail: true });
    const environment: HostEnvironment = {
      bridge: { invoke: host.invoke, listen: async () => () => {} },
      http: service.http,
    };
    const session = buildVaultSession(memorySetting(), { host: environment, origin });
    await session.ready();
    expect(session.status()).toMatchObject({ state: "locked", email, deviceId });
    await session.unlock("pw");
    expect(service.routes()).toEqual([routes.vaultKey]);
    expect(host.named("cache_read")).toHaveLength(1);
    await session.signOut();
    expect(host.named("store_delete").map((call) => call.args)).toEqual([{ key: "session" }, { key: "hello" }]);
  });

  it("outside the host uses the page's fetch and a memory store whose wipes are full", async () => {
    const service = new ScriptedService().answer(routes.prelogin, { fail: true }).byDefault(routes.logout, ok({}));
    const session = buildVaultSession(memorySetting(), {
      host: null,
      origin,
      browserHttp: service.http,
      deviceName: () => "Nuvrel — Linux",
    });
    await session.ready();
    expect(session.status().state).toBe("signed-out");
    expect((await session.signIn({ email, password: "pw", replaceDevice: false })).error).toBe("network");
    expect((await session.setupHello("pw")).error).toBe("hello_unavailable");
  });
});

describe("the page's host behind the adapters", () => {
  function pageHost(answers: Record<string, unknown>) {
    const sent: unknown[] = [];
    const port: HostPort = {
      postMessage: async (text) => {
        const message = JSON.parse(text) as { name: string; args: unknown };
        sent.push([message.name, message.args]);
        const answer = answers[message.name];
        return JSON.stringify(
          answer instanceof Error ? { ok: false, error: answer.message } : { ok: true, value: answer ?? null },
        );
      },
    };
    const scope = {};
    return { sent, scope, bridge: bridgeOverHost(createHost(port, scope)) };
  }

  it("passes commands with their arguments, answers back as values and refusals as rejections", async () => {
    const { sent, bridge } = pageHost({
      store_get: "text",
      hello_sign: [1, 2],
      store_set: new Error("value too large"),
    });
    expect(await bridge.invoke("store_get", { key: "pin" })).toBe("text");
    expect(await bridge.invoke("hello_sign", { challenge: [7] })).toEqual([1, 2]);
    await expect(bridge.invoke("store_set", { key: "pin", value: "v" })).rejects.toThrow("value too large");
    await expect(bridge.invoke("store_get", { key: "token" })).rejects.toThrow("unknown key");
    expect(sent).toEqual([
      ["store_get", { key: "pin" }],
      ["hello_sign", { challenge: [7] }],
      ["store_set", { key: "pin", value: "v" }],
    ]);
  });

  it("locks the session on the host's lock event", async () => {
    const { scope, bridge } = pageHost({});
    let locks = 0;
    const stop = await lockOnHostEvent(bridge.listen, { lock: () => void (locks += 1) });
    const receive = (scope as { __nuvrelHostEvent?: (name: unknown, payload: unknown) => void }).__nuvrelHostEvent;
    receive?.("nuvrel://lock", JSON.stringify("os-lock"));
    receive?.("nuvrel://shortcut", "null");
    stop?.();
    receive?.("nuvrel://lock", JSON.stringify("sleep"));
    expect(locks).toBe(1);
    expect(await lockOnHostEvent(async () => Promise.reject(new Error("no events")), { lock: () => {} })).toBeNull();
  });
});
