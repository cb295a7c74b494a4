// The offline copy against the reference service: written while online, opened with the master
// password once the service is gone, and left behind by the first synchronisation after it returns.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient } from "../../frontend/api/client";
import { browserHttp, type HttpFacility } from "../../frontend/api/http";
import { hostOfflineCopyStore, hostSecureStore } from "../../frontend/session/host-adapters";
import { FakeHost, memorySetting } from "../../frontend/test-support/host-fake";
import type { VaultSession } from "../../frontend/session/index";
import { nodeSession, signUpConfirmed } from "./support/accounts";
import { type RunningService, startService } from "./support/service";

const email = `offline-${Date.now()}@example.test`;
const password = "correct horse battery staple";
// The service comes back on another port: requests name this origin and are sent to wherever it runs.
const serviceName = "http://service.invalid";

let service: RunningService;
const host = new FakeHost();
const setting = memorySetting(true);
let session: VaultSession;
let itemId = "";

beforeAll(async () => {
  service = await startService();
  const fetchOnce = browserHttp();
  const http: HttpFacility = (url, request) => fetchOnce(service.origin + url.slice(serviceName.length), request);
  session = nodeSession({
    api: new ApiClient(serviceName, http),
    store: hostSecureStore(host),
    cache: hostOfflineCopyStore(host, setting),
  });
  await signUpConfirmed(session, service, email, password);
});

afterAll(async () => {
  await service?.stop();
});

describe("the offline copy against the reference service", () => {
  it("is written after sign-in and after a save, without the token", async () => {
    expect((await session.signIn({ email, password, replaceDevice: false })).status.state).toBe("unlocked");
    const saved = await session.saveItem(null, { name: "Router", password: "hunter2" }, 0);
    if (!saved.ok) throw new Error(saved.error);
    itemId = saved.id;
    const copy = JSON.parse(host.cacheFile ?? "{}") as { format: number; items: Array<{ id: string }> };
    expect(copy).toMatchObject({ format: 1, email, items: [{ id: itemId }] });
    const token = (JSON.parse(host.entries.get("session") ?? "{}") as { token: string }).token;
    expect(host.cacheFile).not.toContain(token);
    expect(host.cacheFile).not.toContain("hunter2");
  });

  it("opens read-only with the master password while the service is stopped", async () => {
    session.lock();
    await service.halt();
    setting.set(false);
    expect((await session.unlock(password)).error).toBe("network");
    setting.set(true);
    expect((await session.unlock("not the password")).error).toBe("wrong_password");
    const opened = await session.unlock(password);
    expect(opened.status).toMatchObject({ state: "unlocked", offline: true });
    expect(await session.item(itemId)).toMatchObject({ data: { name: "Router", password: "hunter2" } });
    expect(await session.saveItem(itemId, { name: "Router 2" }, 1)).toEqual({ ok: false, error: "offline" });
    expect((await session.sync(true)).error).toBe("network");
  });

  it("is online again after the first synchronisation once the service is back", async () => {
    await service.resume();
    const synced = await session.sync(true);
    expect(synced.error).toBeUndefined();
    expect(synced.status).not.toHaveProperty("offline");
    expect(await session.saveItem(itemId, { name: "Router 2", password: "hunter2" }, 1)).toEqual({
      ok: true,
      id: itemId,
    });
    expect((await session.items()).map((row) => row.name)).toEqual(["Router 2"]);
  });

  it("is deleted at sign-out", async () => {
    await session.signOut();
    expect(host.cacheFile).toBeNull();
  });
});
