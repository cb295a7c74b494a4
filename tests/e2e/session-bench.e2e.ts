// Runner of the session benchmark in Node, against the reference service (not a test: it asserts
// nothing about time). Run with NUVREL_SESSION_BENCH=1 (item count in NUVREL_SESSION_BENCH_ITEMS).
import { afterAll, describe, expect, it } from "vitest";
import { ApiClient } from "../../frontend/api/client";
import { browserHttp } from "../../frontend/api/http";
import { deriveKeys } from "../../frontend/crypto/kdf";
import { runSessionBench, timedDeriveKeys } from "../../frontend/session/bench";
import { MemoryStore } from "../../frontend/test-support/test-service";
import { nodeSession, seedItems, signUpConfirmed } from "./support/accounts";
import { type RunningService, startService } from "./support/service";

const enabled = process.env.NUVREL_SESSION_BENCH === "1";
const count = Number(process.env.NUVREL_SESSION_BENCH_ITEMS ?? "10000");
const email = `bench-${Date.now()}@example.test`;
const password = "correct horse battery staple";

let service: RunningService | undefined;
afterAll(async () => {
  await service?.stop();
});

describe.skipIf(!enabled)("session benchmark", () => {
  it(`opens and lists ${count} own items`, { timeout: 1_800_000 }, async () => {
    service = await startService();
    const timed = timedDeriveKeys(deriveKeys);
    const api = new ApiClient(service.origin, browserHttp());
    const store = new MemoryStore();
    const session = nodeSession({ api, store, deriveKeys: timed.deriveKeys, idleMs: 3_600_000 });
    await signUpConfirmed(session, service, email, password);
    expect((await session.signIn({ email, password, replaceDevice: false })).status.state).toBe("unlocked");
    const seedMs = await seedItems(session, count);

    session.lock();
    const result = await runSessionBench(session, password, timed.derivedAt);
    expect(result.items).toBe(count);

    // The item fetch alone (HTTP, JSON and the listing's schema), part of every open.
    const itemFetchMs: number[] = [];
    for (let i = 0; i < 3; i++) {
      const t = performance.now();
      expect((await api.items(store.session?.token ?? "")).ok).toBe(true);
      itemFetchMs.push(Math.round(performance.now() - t));
    }
    console.log(JSON.stringify({ seedMs: Math.round(seedMs), itemFetchMs, ...result }, null, 2));
  });
});
