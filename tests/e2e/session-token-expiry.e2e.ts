// Device tokens expire when left unused: the reference service, started with an idle limit of
// seconds, refuses such a token with 401, and the session signs out as after any refused token.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient } from "../../frontend/api/client";
import { browserHttp } from "../../frontend/api/http";
import type { VaultSession } from "../../frontend/session/index";
import { MemoryStore } from "../../frontend/test-support/test-service";
import { nodeSession, signUpConfirmed } from "./support/accounts";
import { type RunningService, startService } from "./support/service";

const idleMs = 4_000;
const password = "correct horse battery staple";
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

let service: RunningService;

beforeAll(async () => {
  service = await startService(["--token-idle-seconds", String(idleMs / 1000)]);
});

afterAll(async () => {
  await service.stop();
});

async function signedIn(name: string): Promise<{ session: VaultSession; store: MemoryStore; token: string }> {
  const store = new MemoryStore();
  const session = nodeSession({ api: new ApiClient(service.origin, browserHttp()), store });
  const email = `${name}-${String(Date.now())}@example.test`;
  await signUpConfirmed(session, service, email, password);
  const signedIn = await session.signIn({ email, password, replaceDevice: false });
  expect(signedIn.status.state).toBe("unlocked");
  return { session, store, token: store.session?.token ?? "" };
}

async function listItems(token: string): Promise<{ status: number; body: unknown }> {
  const answer = await fetch(`${service.origin}/api/vault/items`, { headers: { authorization: `Bearer ${token}` } });
  return { status: answer.status, body: await answer.json() };
}

describe("device tokens left unused", () => {
  it("keep working while they are used, for longer than the idle limit in all", async () => {
    const { session, token } = await signedIn("used");
    for (let round = 0; round < 6; round++) {
      await pause(idleMs / 4);
      expect((await session.sync(true)).error).toBeUndefined();
    }
    expect(session.status().state).toBe("unlocked");
    expect((await listItems(token)).status).toBe(200);
  });

  it("answer 401 once idle past the limit, and the session signs out with notice", async () => {
    const { session, store, token } = await signedIn("idle");
    expect(store.session?.token).toMatch(/^nvd_/);
    await pause(idleMs + 1_500);

    const synced = await session.sync(true);
    expect(synced.error).toBe("signed_out");
    expect(session.status()).toMatchObject({ state: "signed-out", email: null, notice: "signed_out" });
    expect(store.session).toBeNull();

    expect(await listItems(token)).toEqual({ status: 401, body: { ok: false, error: { code: "unauthorized" } } });
  });
});
