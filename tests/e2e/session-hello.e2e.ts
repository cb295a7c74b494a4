// The authenticator unlock against the reference service, with the host's commands answered by a
// stand-in authenticator (a keyed hash of the challenge; a new key stands for a replaced one).
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient, HelloApiClient } from "../../frontend/api/client";
import { browserHttp } from "../../frontend/api/http";
import { hostHelloAdapter, hostSecureStore } from "../../frontend/session/host-adapters";
import { FakeHost } from "../../frontend/test-support/host-fake";
import type { VaultSession } from "../../frontend/session/index";
import { otherDevice } from "./support/fresh-account";
import { type RunningService, startService } from "./support/service";

const email = `hello-${Date.now()}@example.test`;
const password = "correct horse battery staple";

let service: RunningService;
let helloApi: HelloApiClient;
const host = new FakeHost();
let session: VaultSession;

const storedToken = (): string => (JSON.parse(host.entries.get("session") ?? "{}") as { token?: string }).token ?? "";

beforeAll(async () => {
  service = await startService();
  const http = browserHttp();
  helloApi = new HelloApiClient(service.origin, http);
  session = await otherDevice(service, { email, password }, [], {
    api: new ApiClient(service.origin, http),
    store: hostSecureStore(host),
    hello: hostHelloAdapter(host, helloApi),
  });
});

afterAll(async () => {
  await service?.stop();
});

describe("authenticator unlock against the reference service", () => {
  it("sets up with the master password and unlocks with a fresh signature", async () => {
    expect((await session.setupHello("not the password")).error).toBe("wrong_password");
    expect(await session.setupHello(password)).toEqual({
      status: expect.objectContaining({ state: "unlocked", hello: true }),
    });
    session.lock();
    expect(await session.unlockWithHello()).toEqual({
      status: expect.objectContaining({ state: "unlocked", hello: true }),
    });
  });

  it("turns the method off here and at the service when the authenticator's key was replaced", async () => {
    session.lock();
    host.signingKey = "a replaced authenticator key";
    expect(await session.unlockWithHello()).toEqual({
      error: "hello_off",
      status: expect.not.objectContaining({ hello: true }),
    });
    expect(host.entries.has("hello")).toBe(false);
    expect(await helloApi.helloUnlock(storedToken())).toMatchObject({ ok: false, status: 410 });
  });

  it("is switched off at the service by sign-out", async () => {
    expect((await session.unlock(password)).status.state).toBe("unlocked");
    expect((await session.setupHello(password)).status.hello).toBe(true);
    const deviceId = session.status().deviceId ?? undefined;
    await session.signOut();
    expect(host.entries.has("hello")).toBe(false);
    // Signed in again as the same device, the service no longer has the method for it.
    expect((await session.signIn({ email, password, deviceId, replaceDevice: false })).status.deviceId).toBe(deviceId);
    expect(await helloApi.helloUnlock(storedToken())).toMatchObject({ ok: false, status: 410 });
  });
});
