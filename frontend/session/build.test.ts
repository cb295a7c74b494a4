import { describe, expect, it } from "vitest";
import { createHost, lockOnHostEvent } from "./host";
import { buildVaultSession } from "./build";
import { FakeHost, memorySetting } from "../test-support/host-fake";
import { deviceId, email, ok, origin, routes, ScriptedService, token } from "../test-support/test-service";

const sessionEntry = JSON.stringify({ token, email, deviceId });

describe("buildVaultSession", () => {
  it("inside the host reads the stored session through the store commands and reaches the service through the host's client", async () => {
    const service = new ScriptedService().answer(routes.vaultKey, { fail: true }).answer(routes.items, { fail: true });
    const host = new FakeHost(service.http);
    host.entries.set("session", sessionEntry);
    const session = buildVaultSession(memorySetting(), { host, origin });
    await session.ready();
    expect(session.status()).toMatchObject({ state: "locked", email, deviceId });
    await session.unlock("pw");
    expect(service.routes()).toEqual([routes.items, routes.vaultKey]);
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

describe("the page's host", () => {
  it("locks the session on the host's lock event until unsubscribed", () => {
    const scope: { __nuvrelHostEvent?: (name: unknown, payload: unknown) => void } = {};
    const host = createHost({ postMessage: () => Promise.reject(new Error("unused")) }, scope);
    let locks = 0;
    const stop = lockOnHostEvent(host, { lock: () => void (locks += 1) });
    scope.__nuvrelHostEvent?.("nuvrel://lock", JSON.stringify("os-lock"));
    scope.__nuvrelHostEvent?.("nuvrel://shortcut", "null");
    stop();
    scope.__nuvrelHostEvent?.("nuvrel://lock", JSON.stringify("sleep"));
    expect(locks).toBe(1);
  });
});
