import { describe, expect, it } from "vitest";
import type * as s from "../api/schemas";
import { bytesToBase64 } from "../crypto/base64";
import { folders } from "../crypto/folders";
import { newItemId } from "../crypto/ids";
import { openItem } from "../crypto/items";
import { createVaultSession } from "./session";
import { openConcurrently } from "./items";
import { applyChanges } from "./transition";
import {
  deviceId,
  email,
  err,
  type Harness,
  harness,
  held,
  itemRoute,
  ok,
  openRecord,
  password,
  routes,
  sealedRecord,
  testAccount,
  token,
} from "../test-support/test-service";
import type { OfflineCopy } from "./types";
import { unlockedSession } from "../test-support/sessions";
import { summaryOf } from "../test-support/summaries";

// Made once for the file: its key derivation is the slow part of every test here.
const account = await testAccount();

const unlocked = (h: Harness, items: s.ItemRecord[] = [], revision = 5) => unlockedSession(h, account, items, revision);

const record = (payload: unknown, meta: Parameters<typeof sealedRecord>[2] = {}) =>
  sealedRecord(account.vaultKey, payload, meta);

const page = (changes: unknown[], revision: number, more = false, reset = false) =>
  ok({ changes, revision, more, reset });

describe("listing", () => {
  it("opens every record, keeps the list shape, orders by name and fills the rows", async () => {
    const h = harness();
    const card = await record({
      name: "visa",
      kind: "card",
      number: "4111 1111-1111 1234",
      bankName: "Bank",
      favorite: true,
    });
    const login = await record({
      name: "Álpha",
      username: "me",
      url: "https://a.test",
      folderId: "f",
      needsReview: true,
    });
    const badKind = await record({ name: "Odd", kind: "note" });
    const badType = await record({ name: "Typed", favorite: "yes" });
    const array = await record([1, 2]);
    const noName = await record({ title: "x" });
    const session = await unlocked(h, [card, login, badKind, badType, array, noName]);
    const rows = await session.items();
    expect(rows.map((row) => row.name)).toEqual(["Álpha", "visa"]);
    expect(rows[0]).toMatchObject({
      kind: "login",
      subtitle: "me",
      url: "https://a.test",
      last4: "",
      folderId: "f",
      needsReview: true,
    });
    expect(rows[1]).toEqual(
      summaryOf({
        id: card.id,
        name: "visa",
        kind: "card",
        subtitle: "Bank",
        last4: "1234",
        favorite: true,
        updatedAt: "2026-12-01T10:00:00Z",
      }),
    );
    // Left out of the list, still opened on its own.
    expect(await session.item(badKind.id.toUpperCase())).toMatchObject({
      id: badKind.id,
      data: { kind: "note" },
      editable: true,
    });
    expect(await session.item(array.id)).toBeNull();
    expect(await session.item(newItemId())).toBeNull();
  });

  it("drops a record that does not open", async () => {
    const h = harness();
    const good = await record({ name: "Good" });
    const moved = { ...(await record({ name: "Moved" })), id: newItemId() };
    const session = await unlocked(h, [good, moved]);
    expect((await session.items()).map((row) => row.id)).toEqual([good.id]);
  });
});

describe("opening concurrently", () => {
  it.each([
    ["no values", 0, 4],
    ["fewer values than lanes", 3, 8],
    ["more values than lanes", 50, 4],
  ])("keeps the order with %s", async (_name, count, lanes) => {
    let running = 0;
    let most = 0;
    const values = Array.from({ length: count }, (_, i) => i);
    const out = await openConcurrently(
      values,
      async (value) => {
        most = Math.max(most, ++running);
        await new Promise((resolve) => setTimeout(resolve, (value * 7) % 3));
        running--;
        return value * 2;
      },
      lanes,
    );
    expect(out).toEqual(values.map((value) => value * 2));
    expect(most).toBe(Math.min(count, lanes));
  });
});

describe("applying changes", () => {
  const base = {
    ciphertext: "",
    iv: "",
    tag: "",
    encryptedName: "",
    nameIv: "",
    nameTag: "",
    revision: 1,
    updatedAt: "",
  };
  const id = newItemId();
  const local = { ...base, id, version: 5 };
  it.each([
    ["an older version is ignored", { ...base, id, version: 4, revision: 9 }, 1],
    ["an equal version is applied", { ...base, id, version: 5, revision: 9 }, 9],
    ["a newer version is applied", { ...base, id, version: 6, revision: 9 }, 9],
    ["an older tombstone is ignored", { id, version: 4, revision: 9, deleted: true as const }, 1],
    ["a tombstone removes", { id, version: 6, revision: 9, deleted: true as const }, undefined],
  ])("%s", (_name, change, revision) => {
    const records = new Map([[id, local]]);
    applyChanges(records, [change]);
    expect(records.get(id)?.revision).toBe(revision);
  });

  it("a tombstone for an unknown id changes nothing", () => {
    const records = new Map([[id, local]]);
    applyChanges(records, [{ id: newItemId(), version: 1, revision: 2, deleted: true }]);
    expect([...records.keys()]).toEqual([id]);
  });
});

describe("reloading the list", () => {
  it("opens again only the records that changed, and opens everything after a lock", async () => {
    const opened: string[] = [];
    const h = harness({
      openItem: (key, item) => {
        opened.push(item.id);
        return openItem(key, item);
      },
    });
    const kept = await record({ name: "Kept" }, { version: 1 });
    const changed = await record({ name: "Before" }, { version: 1 });
    const gone = await record({ name: "Gone" }, { version: 1 });
    const session = await unlocked(h, [kept, changed, gone]);
    await session.items();
    opened.length = 0;
    expect((await session.items()).map((row) => row.name)).toEqual(["Before", "Gone", "Kept"]);
    expect(opened).toEqual([]);

    const edited = await record({ name: "After" }, { id: changed.id, version: 2, revision: 6 });
    h.service.answer(routes.sync, page([edited, { id: gone.id, version: 2, revision: 7, deleted: true }], 7));
    await session.sync(true);
    expect((await session.items()).map((row) => [row.name, row.version])).toEqual([
      ["After", 2],
      ["Kept", 1],
    ]);
    expect(opened).toEqual([changed.id]);

    session.lock();
    opened.length = 0;
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
      .answer(routes.items, ok({ items: [kept, edited], revision: 8 }));
    expect((await session.unlock(password)).status.state).toBe("unlocked");
    // Both records are unchanged since they were last opened, and both are opened again.
    expect((await session.items()).map((row) => row.name)).toEqual(["After", "Kept"]);
    expect(opened.toSorted()).toEqual([kept.id, edited.id].toSorted());
  });
});

describe("synchronisation", () => {
  it("asks from the current revision and applies pages until `more` is false", async () => {
    const h = harness();
    const old = await record({ name: "Old" }, { version: 1 });
    const session = await unlocked(h, [old], 5);
    const added = await record({ name: "Added" }, { revision: 6 });
    h.service.answer(
      routes.sync,
      page([added], 6, true),
      page([{ id: old.id, version: 2, revision: 7, deleted: true }], 7, false),
      page([], 7),
    );
    h.clock.now += 60_000;
    expect((await session.sync()).error).toBeUndefined();
    expect(h.service.requests.filter((r) => r.route === routes.sync).map((r) => r.url.split("?")[1])).toEqual([
      "since=5",
      "since=6",
    ]);
    expect((await session.items()).map((row) => row.name)).toEqual(["Added"]);
    // A second run follows from the revision reached.
    await session.sync(true);
    expect(h.service.requests.filter((r) => r.route === routes.sync).at(-1)?.url).toMatch(/since=7$/);
  });

  it("skips a run that is not forced within 30000 ms of the last one", async () => {
    const h = harness();
    const session = await unlocked(h);
    h.service.answer(routes.sync, page([], 5), page([], 5));
    h.clock.now += 29_999;
    await session.sync();
    expect(h.service.count(routes.sync)).toBe(0);
    await session.sync(true);
    h.clock.now += 30_000;
    await session.sync();
    expect(h.service.count(routes.sync)).toBe(2);
  });

  it("shares one running run between callers", async () => {
    const h = harness();
    const session = await unlocked(h);
    const slow = held();
    h.service.answer(routes.sync, slow);
    const first = session.sync(true);
    await slow.arrived;
    const second = session.sync(true);
    slow.release(page([], 5));
    expect(await Promise.all([first, second])).toEqual([
      { status: expect.objectContaining({ state: "unlocked" }) },
      { status: expect.objectContaining({ state: "unlocked" }) },
    ]);
    expect(h.service.count(routes.sync)).toBe(1);
  });

  it("tells of own changes as soon as they are in, before the folders come; a run that changed nothing tells nobody", async () => {
    const h = harness();
    const session = await unlocked(h, [await record({ name: "Kept" })], 5);
    const folders = held();
    h.service.answer(routes.folders, folders);
    h.service.answer(routes.sync, page([await record({ name: "Added" }, { revision: 6 })], 6));
    const told: string[][] = [];
    const tell = (who: string) => () => {
      void session.items().then((rows) => told.push([who, ...rows.map((row) => row.name)]));
    };
    const run = session.sync(true, tell("first"));
    // A caller joining the run is told as well.
    const joined = session.sync(true, tell("joined"));
    await folders.arrived;
    // The lists asked for when told come while the folders are still held.
    await expect.poll(() => told.length).toBe(2);
    expect(told.toSorted()).toEqual([
      ["first", "Added", "Kept"],
      ["joined", "Added", "Kept"],
    ]);
    folders.release(ok({ folders: null }));
    expect((await run).error).toBeUndefined();
    await joined;

    h.service.answer(routes.sync, page([], 6));
    told.length = 0;
    expect((await session.sync(true, tell("idle"))).error).toBeUndefined();
    expect(told).toEqual([]);
  });

  it("a change shown early stays when the rest of the run fails, and the next run goes on from it", async () => {
    const h = harness();
    const session = await unlocked(h, [], 5);
    h.service.answer(
      routes.sync,
      page([await record({ name: "First page" }, { revision: 6 })], 6, true),
      err(502, "bad_gateway"),
    );
    let told = 0;
    expect((await session.sync(true, () => (told += 1))).error).toBe("error");
    // Only a run whose every page came in tells of its changes.
    expect(told).toBe(0);
    expect((await session.items()).map((row) => row.name)).toEqual(["First page"]);
    h.service.answer(routes.sync, page([], 6));
    await session.sync(true);
    expect(h.service.requests.filter((r) => r.route === routes.sync).at(-1)?.url).toMatch(/since=6$/);
  });

  it("replaces the whole store on `reset`, dropping records the listing lacks", async () => {
    const h = harness();
    const kept = await record({ name: "Kept" });
    const dropped = await record({ name: "Dropped" });
    const session = await unlocked(h, [kept, dropped]);
    const fresh = await record({ name: "Fresh" });
    h.service.answer(routes.sync, page([await record({ name: "Ignored" })], 40, false, true), page([], 41));
    h.service.answer(routes.items, ok({ items: [kept, fresh], revision: 41 }));
    await session.sync(true);
    expect((await session.items()).map((row) => row.name)).toEqual(["Fresh", "Kept"]);
    await session.sync(true);
    expect(h.service.requests.filter((r) => r.route === routes.sync).at(-1)?.url).toMatch(/since=41$/);
  });

  it("stops after 20 pages with `more`, keeping what was applied, and continues on the next run", async () => {
    const h = harness();
    const session = await unlocked(h, [], 0);
    const pages = await Promise.all(
      Array.from({ length: 21 }, async (_, i) =>
        page([await record({ name: `n${String(i).padStart(2, "0")}` })], i + 1, true),
      ),
    );
    h.service.answer(routes.sync, ...pages);
    const start = h.clock.now;
    h.clock.now = start + 1;
    expect((await session.sync(true)).error).toBeUndefined();
    expect(h.service.count(routes.sync)).toBe(20);
    expect(await session.items()).toHaveLength(20);
    // `syncedAt` was set: a run that is not forced is throttled.
    await session.sync();
    expect(h.service.count(routes.sync)).toBe(20);
    h.service.answer(routes.sync, page([], 21));
    await session.sync(true);
    const urls = h.service.requests.filter((r) => r.route === routes.sync).map((r) => r.url.split("=")[1]);
    expect(urls.slice(19)).toEqual(["19", "20", "21"]);
    expect(await session.items()).toHaveLength(21);
  });

  it.each([
    ["a malformed page", page([{ id: "x" }], 6), "error"],
    ["no connection", { fail: true as const }, "network"],
    ["a failing service", err(502, "bad_gateway"), "error"],
  ])("%s leaves the store as it was", async (_name, answer, error) => {
    const h = harness();
    const kept = await record({ name: "Kept" });
    const session = await unlocked(h, [kept]);
    h.service.answer(routes.sync, answer);
    const result = await session.sync(true);
    expect(result).toMatchObject({ error, status: { state: "unlocked" } });
    expect((await session.items()).map((row) => row.name)).toEqual(["Kept"]);
  });
});

describe("saving and deleting", () => {
  it.each([
    ["201 UTF-16 units", "x".repeat(201)],
    ["spaces only", "   "],
    ["not text", 5],
  ])("refuses a name of %s without a call", async (_name, name) => {
    const h = harness();
    const session = await unlocked(h);
    const before = h.service.requests.length;
    expect(await session.saveItem(null, { name } as never, 0)).toEqual({ ok: false, error: "error" });
    expect(h.service.requests.length).toBe(before);
  });

  it("saves a new item sealed under its new id at base version 0 and lists it", async () => {
    const id = newItemId();
    const h = harness({ newItemId: () => id.toUpperCase() });
    const session = await unlocked(h);
    const stored = await record({ name: "Bank" }, { id, version: 1, revision: 6 });
    h.service.answer(itemRoute("PUT", id), ok({ item: stored }));
    const before = h.clock.now;
    h.clock.now = before + 100_000;
    expect(await session.saveItem(null, { name: "Bank", kind: "bank" }, 7)).toEqual({ ok: true, id });
    const sent = h.service.requests.find((r) => r.route === itemRoute("PUT", id))?.body as Record<string, unknown>;
    expect(sent["baseVersion"]).toBe(0);
    expect(
      await openRecord(account.vaultKey, { id, ...(sent as { iv: string; ciphertext: string; tag: string }) }),
    ).toEqual({
      name: "Bank",
      kind: "bank",
    });
    expect((await session.items()).map((row) => row.id)).toEqual([id]);
    // The write touched the idle timer.
    expect(session.idleCheck(before + 900_000).state).toBe("unlocked");
  });

  it("answers 'not_found' for an id without an own record, without a call", async () => {
    const h = harness();
    const session = await unlocked(h);
    const before = h.service.requests.length;
    expect(await session.saveItem(newItemId(), { name: "x" }, 1)).toEqual({ ok: false, error: "not_found" });
    expect(await session.deleteItem(newItemId(), 1)).toEqual({ ok: false, error: "not_found" });
    expect(h.service.requests.length).toBe(before);
  });

  it.each([
    [
      "the other device's edit",
      async (id: string) => [await record({ name: "Theirs" }, { id, version: 3, revision: 8 })],
      { data: { name: "Theirs" }, version: 3 },
    ],
    ["the other device's deletion", async (id: string) => [{ id, version: 3, revision: 8, deleted: true }], null],
  ])("a conflict returns %s after a forced synchronisation", async (_name, changes, theirs) => {
    const h = harness();
    const mine = await record({ name: "Mine" }, { version: 2 });
    const session = await unlocked(h, [mine]);
    h.service.answer(itemRoute("PUT", mine.id), err(409, "version_conflict"));
    h.service.answer(routes.sync, page(await changes(mine.id), 8));
    const result = await session.saveItem(mine.id, { name: "Mine, edited" }, 2);
    expect(result).toEqual({
      ok: false,
      error: "version_conflict",
      theirs: theirs === null ? null : { id: mine.id, vault: null, editable: true, ...theirs },
    });
  });

  it.each([
    ["a deletion", ok({ deleted: true, version: 3, revision: 9 })],
    ["an item the service no longer has", err(404, "not_found")],
  ])("%s removes the record", async (_name, answer) => {
    const h = harness();
    const gone = await record({ name: "Gone" });
    const session = await unlocked(h, [gone]);
    h.service.answer(itemRoute("DELETE", gone.id), answer);
    expect(await session.deleteItem(gone.id.toUpperCase(), 1)).toEqual({ ok: true, id: gone.id });
    expect(h.service.requests.find((r) => r.route === itemRoute("DELETE", gone.id))?.url).toMatch(/\?baseVersion=1$/);
    expect(await session.items()).toEqual([]);
  });

  it.each([
    ["404 of a save", err(404, "gone"), "not_found"],
    ["rate limited", err(429, "rate_limited"), "rate_limited"],
    ["no connection", { fail: true as const }, "network"],
    ["an unknown code", err(400, "bad_item"), "error"],
  ])("maps %s to %s", async (_name, answer, error) => {
    const h = harness();
    const mine = await record({ name: "Mine" });
    const session = await unlocked(h, [mine]);
    h.service.answer(itemRoute("PUT", mine.id), answer);
    expect(await session.saveItem(mine.id, { name: "Mine" }, 1)).toEqual({ ok: false, error });
  });

  it("returns a write's late answer but does not store it into a vault opened since", async () => {
    const id = newItemId();
    const h = harness({ newItemId: () => id });
    const session = await unlocked(h);
    const slow = held();
    h.service.answer(itemRoute("PUT", id), slow);
    const saving = session.saveItem(null, { name: "Late" }, 0);
    await slow.arrived;
    session.lock();
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
      .answer(routes.items, ok({ items: [], revision: 5 }));
    expect((await session.unlock(password)).status.state).toBe("unlocked");
    slow.release(ok({ item: await record({ name: "Late" }, { id }) }));
    expect(await saving).toEqual({ ok: true, id });
    expect(await session.items()).toEqual([]);
  });

  it("an edit sends the version it started from", async () => {
    const h = harness();
    const mine = await record({ name: "Mine" }, { version: 4 });
    const session = await unlocked(h, [mine]);
    h.service.answer(
      itemRoute("PUT", mine.id),
      ok({ item: await record({ name: "Mine, edited" }, { id: mine.id, version: 5 }) }),
    );
    expect(await session.saveItem(mine.id, { name: "Mine, edited" }, 4)).toEqual({ ok: true, id: mine.id });
    const sent = h.service.requests.find((r) => r.route === itemRoute("PUT", mine.id))?.body;
    expect(sent).toMatchObject({ baseVersion: 4 });
  });

  it("does not write the offline copy back for a save answered after sign-out", async () => {
    const copies: OfflineCopy[] = [];
    const id = newItemId();
    const h = harness({
      newItemId: () => id,
      cache: { load: async () => null, save: async (copy) => void copies.push(copy), clear: async () => {} },
    });
    h.service.byDefault(routes.logout, ok({}));
    const session = await unlocked(h);
    const written = copies.length;
    const slow = held();
    h.service.answer(itemRoute("PUT", id), slow);
    const saving = session.saveItem(null, { name: "Late" }, 0);
    await slow.arrived;
    await session.signOut();
    slow.release(ok({ item: await record({ name: "Late" }, { id }) }));
    await saving;
    expect(copies.length).toBe(written);
    expect(session.status().state).toBe("signed-out");
  });

  it.each([
    ["locked", "error"],
    ["signed out", "signed_out"],
  ])("writes while %s answer %s", async (state, error) => {
    const h = harness();
    if (state === "locked") h.store.session = { token, email, deviceId };
    const session = createVaultSession(h.deps);
    expect(await session.saveItem(null, { name: "x" }, 0)).toEqual({ ok: false, error });
    expect(await session.deleteItem(newItemId(), 1)).toEqual({ ok: false, error });
    expect(await session.editSections({ kind: "remove", id: newItemId() })).toEqual({ ok: false, error });
  });
});

describe("sections", () => {
  const folderId = newItemId();

  async function folderRecord(list: unknown, version: number): Promise<s.FolderRecord> {
    const blob = await folders.seal(account.vaultKey, list as never);
    return {
      ciphertext: bytesToBase64(blob.ciphertext),
      iv: bytesToBase64(blob.iv),
      tag: bytesToBase64(blob.tag),
      version,
    };
  }

  it("lists the stored folders, lower-cased, and an invalid list as none", async () => {
    const h = harness();
    h.service.byDefault(
      routes.folders,
      ok({ folders: await folderRecord([{ id: folderId.toUpperCase(), name: " Work " }], 1) }),
    );
    const session = await unlocked(h);
    expect(await session.sections()).toEqual([{ id: folderId, name: "Work" }]);
    const other = harness();
    other.service.byDefault(
      routes.folders,
      ok({ folders: await folderRecord([{ id: folderId, name: "x".repeat(41) }], 1) }),
    );
    expect(await (await unlocked(other)).sections()).toEqual([]);
  });

  it.each([
    ["no conflict", 0, { ok: true }],
    ["one conflict, refetched once", 1, { ok: true }],
    ["two conflicts", 2, { ok: false, error: "version_conflict" }],
  ])("an edit with %s", async (_name, conflicts, expected) => {
    const h = harness();
    const session = await unlocked(h);
    const current = await folderRecord([{ id: folderId, name: "Work" }], 4);
    h.service.answer(routes.folders, ok({ folders: current }), ok({ folders: current }));
    const conflict = err(409, "version_conflict");
    const saved = ok({ folders: await folderRecord([], 5) });
    h.service.answer(routes.putFolders, ...[conflict, conflict].slice(0, conflicts), saved);
    const added = newItemId();
    const result = await session.editSections({ kind: "add", id: added, name: "Home" });
    expect(result).toMatchObject(expected);
    if (result.ok)
      expect(result.folders).toEqual([
        { id: folderId, name: "Work" },
        { id: added, name: "Home" },
      ]);
    const bases = h.service.requests
      .filter((r) => r.route === routes.putFolders)
      .map((r) => (r.body as { baseVersion: number }).baseVersion);
    expect(bases).toEqual(Array(Math.min(conflicts + 1, 2)).fill(4));
  });

  it("returns an edit rule's code as it is, without a write", async () => {
    const h = harness();
    const session = await unlocked(h);
    h.service.answer(routes.folders, ok({ folders: await folderRecord([{ id: folderId, name: "Work" }], 4) }));
    expect(await session.editSections({ kind: "add", id: newItemId(), name: " work " })).toEqual({
      ok: false,
      error: "duplicate",
    });
    expect(h.service.count(routes.putFolders)).toBe(0);
  });
});

describe("auto-save preference", () => {
  it("is refreshed when the vault opens and changed through the service", async () => {
    const h = harness();
    h.service.byDefault(routes.autoSave, ok({ logins: true, cards: false }));
    const session = await unlocked(h);
    expect(await session.loadAutoSave()).toEqual({ logins: true, cards: false });
    h.service.answer(routes.setAutoSave, ok({ logins: true, cards: true }));
    expect((await session.setAutoSave({ cards: true })).error).toBeUndefined();
    expect(session.autoSaveSettings()).toEqual({ logins: true, cards: true });
    expect(h.service.requests.find((r) => r.route === routes.setAutoSave)?.body).toEqual({ cards: true });
  });
});
