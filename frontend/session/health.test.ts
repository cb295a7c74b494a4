import { describe, expect, it } from "vitest";
import type * as s from "../api/schemas";
import { type Harness, harness, itemRoute, ok, sealedRecord, testAccount } from "../test-support/test-service";
import { unlockedSession, watchedOpen } from "../test-support/sessions";
import type { VaultSession } from "./types";

// Made once for the file: its key derivation is the slow part of every test here.
const account = await testAccount();

const shared = "Kd8#pQ2!vZ7@mW4$";
// The harness's clock reads January 2027.
const recent = "2026-12-01T00:00:00Z";

const unlocked = (h: Harness, items: s.ItemRecord[]): Promise<VaultSession> => unlockedSession(h, account, items);

const record = (id: string, payload: Record<string, unknown>, updatedAt = recent) =>
  sealedRecord(account.vaultKey, { name: id, ...payload }, { id, updatedAt });

describe("the vault's health", () => {
  it("finds each rule's items, and after a save judges only the saved item again", async () => {
    const ids = ["a", "b", "c", "d", "e"].map((n) => `0000000${n}-0000-4000-8000-000000000000`);
    const [a, b, c, weak, old] = ids as [string, string, string, string, string];
    const counter = watchedOpen();
    const h = harness({ openItem: counter.open });
    const session = await unlocked(h, [
      await record(a, { password: shared, url: "http://example.com" }),
      await record(b, { password: shared }),
      await record(c, { password: shared }),
      await record(weak, { password: "letmein" }),
      await record(old, { password: `${shared}!` }, "2025-06-01T00:00:00Z"),
      await record("0000000f-0000-4000-8000-000000000000", { kind: "card", pin: "1234" }),
    ]);
    const first = await session.health();
    expect(first?.groups).toEqual([[a, b, c]]);
    expect(first?.counts).toEqual({ weak: 1, reused: 3, old: 1, unsafe_address: 1 });

    const changed = await record(c, { password: "a new one, long enough to be strong 42" });
    h.service.answer(itemRoute("PUT", c), ok({ item: { ...changed, version: 2 } }));
    expect(await session.saveItem(c, { name: c }, 1)).toEqual({ ok: true, id: c });
    counter.opened.length = 0;
    const after = await session.health();
    expect(after?.groups).toEqual([[a, b]]);
    expect(counter.opened).toEqual([c]);
  });

  it("opens no record again that the list has opened", async () => {
    const counter = watchedOpen();
    const h = harness({ openItem: counter.open });
    const ids = ["a", "b", "c"].map((n) => `0000000${n}-0000-4000-8000-000000000000`);
    const session = await unlocked(h, await Promise.all(ids.map((id) => record(id, { password: shared }))));
    expect(await session.items()).toHaveLength(3);
    counter.opened.length = 0;
    expect((await session.health())?.groups).toEqual([ids]);
    expect(counter.opened).toEqual([]);
  });

  it("answers nothing once the vault locks, also for a judgement under way", async () => {
    const session = await unlocked(harness(), [
      await record("0000000a-0000-4000-8000-000000000000", { password: shared }),
    ]);
    const running = session.health();
    session.lock();
    expect(await running).toBeNull();
    expect(await session.health()).toBeNull();
  });
});
