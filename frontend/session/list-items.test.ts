import { fc, test } from "@fast-check/vitest";
import { describe, expect, it } from "vitest";
import type * as s from "../api/schemas";
import { newItemId } from "../crypto/ids";
import { byName } from "./listing";
import { insertByName, mergeByName } from "./list-items";
import {
  type Harness,
  harness,
  itemRoute,
  ok,
  password,
  routes,
  sealedRecord,
  testAccount,
} from "../test-support/test-service";
import { unlockedSession, watchedOpen } from "../test-support/sessions";
import type { ItemSummary, VaultSession } from "./types";

// Made once for the file: its key derivation is the slow part of every test here.
const account = await testAccount();

// Item n was last changed n minutes after midnight: the higher n, the newer.
const stampOf = (n: number) =>
  `2026-12-01T${String(Math.floor(n / 60)).padStart(2, "0")}:${String(n % 60).padStart(2, "0")}:00Z`;

async function records(count: number): Promise<s.ItemRecord[]> {
  return Promise.all(
    Array.from({ length: count }, (_, n) =>
      sealedRecord(account.vaultKey, { name: `Item ${String(n).padStart(3, "0")}` }, { updatedAt: stampOf(n) }),
    ),
  );
}

const unlocked = (h: Harness, items: s.ItemRecord[]): Promise<VaultSession> => unlockedSession(h, account, items);

/** A listing whose first part is shown, and whose rest waits at the closed gate. */
async function restWaiting(
  session: VaultSession,
  gate: ReturnType<typeof watchedOpen>,
): Promise<{ listing: Promise<ItemSummary[]> }> {
  let shown: () => void = () => undefined;
  const firstShown = new Promise<void>((resolve) => (shown = resolve));
  const listing = session.items({
    newest: 2,
    shown: () => {
      gate.close();
      shown();
    },
  });
  await firstShown;
  return { listing };
}

const names = (rows: readonly ItemSummary[]) => rows.map((row) => row.name);

/** Records named by `names`, the later in the list the newer, unless `stamps` gives each one's time. */
function namedRecords(names: readonly string[], stamps?: readonly number[]): Promise<s.ItemRecord[]> {
  return Promise.all(
    names.map((name, n) => sealedRecord(account.vaultKey, { name }, { updatedAt: stampOf(stamps?.[n] ?? n) })),
  );
}

describe("the first part of a list opened in stages", () => {
  it.each([
    // Names run against the dates: the newest rows are the last by name, yet handed out in name order.
    ["the newest, ordered by name", ["Fig", "Elm", "Date", "Cedar", "Birch", "Ash"], undefined, ["Ash", "Birch"]],
    // The second and third newest changed at the same time: a later open of the third would sort
    // above the second in the date order, so both are in the first part.
    [
      "every record as new as the last of them",
      ["Fig", "Elm", "Date", "Cedar", "Birch", "Ash"],
      [0, 1, 2, 4, 4, 5],
      ["Ash", "Birch", "Cedar"],
    ],
    ["nothing early when the ties reach the oldest record", ["Cedar", "Birch", "Ash"], [1, 1, 2], null],
  ])("%s", async (_name, given, stamps, early) => {
    const session = await unlocked(harness(), await namedRecords(given, stamps));
    let shown: string[] | null = null;
    const rows = await session.items({ newest: 2, shown: (first) => (shown = names(first)) });
    expect(shown).toEqual(early);
    expect(names(rows)).toEqual([...given].sort());
  });
});

describe("a list opened in stages", () => {
  it.each([
    ["hands out the newest rows first", 6, 2, ["Item 004", "Item 005"]],
    ["hands out nothing early when the first part is everything", 3, 3, null],
  ])("%s, then the whole list, each record opened once", async (_name, count, newest, early) => {
    const gate = watchedOpen();
    const session = await unlocked(harness({ openItem: gate.open }), await records(count));
    let shown: string[] | null = null;
    const rows = await session.items({ newest, shown: (first) => (shown = names(first)) });
    expect(shown).toEqual(early);
    expect(names(rows)).toEqual(Array.from({ length: count }, (_, n) => `Item ${String(n).padStart(3, "0")}`));
    expect(gate.opened).toHaveLength(count);
  });

  it("a lock while the rest is opening stops the opens and keeps nothing", async () => {
    const gate = watchedOpen();
    const h = harness({ openItem: gate.open });
    const all = await records(40);
    const session = await unlocked(h, all);
    // The rest starts in 32 lanes and waits; the lock comes while they wait.
    const { listing } = await restWaiting(session, gate);
    expect(gate.opened).toHaveLength(2 + 32);
    session.lock();
    gate.release();
    expect(await listing).toEqual([]);
    expect(gate.opened).toHaveLength(2 + 32);

    // Nothing of the first open survived the lock: the next open opens every record again.
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
      .answer(routes.items, ok({ items: all, revision: 5 }));
    expect((await session.unlock(password)).status.state).toBe("unlocked");
    gate.opened.length = 0;
    expect(await session.items()).toHaveLength(40);
    expect(gate.opened).toHaveLength(40);
  });

  it("a save while the rest is opening is listed by the next reload, which opens only it", async () => {
    const gate = watchedOpen();
    const id = newItemId();
    const h = harness({ openItem: gate.open, newItemId: () => id });
    const session = await unlocked(h, await records(5));
    const { listing } = await restWaiting(session, gate);
    h.service.answer(
      itemRoute("PUT", id),
      ok({ item: await sealedRecord(account.vaultKey, { name: "Added" }, { id }) }),
    );
    expect(await session.saveItem(null, { name: "Added" }, 0)).toEqual({ ok: true, id });
    gate.release();
    expect(await listing).toHaveLength(5);
    gate.opened.length = 0;
    expect(names(await session.items())).toEqual(["Added", "Item 000", "Item 001", "Item 002", "Item 003", "Item 004"]);
    expect(gate.opened).toEqual([id]);
  });
});

describe("merging rows ordered by name", () => {
  const row = (name: string) => ({ name }) as ItemSummary;
  test.prop([fc.array(fc.string()), fc.array(fc.string())])("gives what sorting both together gives", (a, b) => {
    const left = a.map(row).sort(byName);
    const right = b.map(row).sort(byName);
    expect(names(mergeByName(left, right))).toEqual(names([...left, ...right].sort(byName)));
  });
  // Few rows into many, as a reload brings them: the same list as the merge, equal names in the same order.
  test.prop([
    fc.array(fc.string({ maxLength: 2 }), { maxLength: 200 }),
    fc.array(fc.string({ maxLength: 2 }), { maxLength: 70 }),
  ])("placing a few rows by search gives the merge's list", (a, b) => {
    const tagged = (side: string) => (name: string, n: number) => ({ name, id: `${side}${String(n)}` }) as ItemSummary;
    const left = a.map(tagged("kept")).sort(byName);
    const right = b.map(tagged("new")).sort(byName);
    expect(insertByName(left, right).map((summary) => summary.id)).toEqual(
      mergeByName(left, right).map((summary) => summary.id),
    );
  });
});
