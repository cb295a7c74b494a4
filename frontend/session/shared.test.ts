import { describe, expect, it } from "vitest";
import type * as s from "../api/schemas";
import type { ScriptedAnswer } from "../test-support/scripted-http";
import { hostHarness, type HostHarness } from "../test-support/host-fake";
import { createVaultSession } from "./session";
import { collectionFor, newMember, sharedItemRecord } from "../test-support/sharing-fixture";
import {
  deviceId,
  email,
  err,
  ok,
  password,
  routes,
  sharedItemRoute,
  testAccount,
  token,
  unauthorized,
} from "../test-support/test-service";
import type { VaultSession } from "./types";

const userId = "user-17";
// Made once for the file: its key derivation is the slow part of every test here.
const account = await testAccount();
const member = await newMember(account.vaultKey, userId);
const stranger = await newMember(account.vaultKey, "user-18");

const listing = (collections: s.Collection[], keys: s.SharingKeys | null = member.keys): s.SharedListing => ({
  userId,
  keys,
  collections,
});

async function opened(h: HostHarness, shared: s.SharedListing): Promise<VaultSession> {
  h.host.entries.set("session", JSON.stringify({ token, email, deviceId }));
  const session = createVaultSession(h.deps);
  h.service
    .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
    .answer(routes.items, ok({ items: [], revision: 1 }))
    .answer(routes.shared, ok(shared));
  expect((await session.unlock(password)).status.state).toBe("unlocked");
  return session;
}

const emptyPage = ok({ changes: [], revision: 1, more: false, reset: false });

/** A forced synchronisation that hands the session `shared` (or a failure) as the new listing. */
async function reloadWith(h: HostHarness, session: VaultSession, answer: ScriptedAnswer): Promise<void> {
  h.service.answer(routes.sync, emptyPage).answer(routes.shared, answer);
  await session.sync(true);
}

describe("loading the shared view", () => {
  it("opens each collection as one unit and leaves out one sealed for another user", async () => {
    const family = collectionFor(member, { name: "Family", items: [{ name: "Wi-Fi", password: "p" }] });
    const foreign = collectionFor(member, {
      name: "Foreign",
      permission: "EDIT",
      sealedFor: stranger,
      items: [{ name: "Hidden" }],
    });
    const work = collectionFor(member, {
      name: "Work",
      permission: "MANAGE",
      items: [{ name: "Build server", username: "ci" }],
    });
    const h = hostHarness();
    const session = await opened(h, listing([family.collection, foreign.collection, work.collection]));
    expect(session.sharedVaults()).toEqual([
      { id: family.collection.id, name: "Family", editable: false },
      { id: work.collection.id, name: "Work", editable: true },
    ]);
    const rows = await session.items();
    expect(rows.map((row) => [row.name, row.vault, row.editable, row.folderId, row.needsReview])).toEqual([
      ["Build server", "Work", true, "", false],
      ["Wi-Fi", "Family", false, "", false],
    ]);
    const wifi = family.collection.items[0]!;
    expect(await session.item(wifi.id)).toEqual({
      id: wifi.id,
      data: { name: "Wi-Fi", password: "p" },
      version: 1,
      vault: "Family",
      editable: false,
    });
  });

  it("shows an item listed in two collections once, from the later one", async () => {
    const first = collectionFor(member, { name: "First" });
    const second = collectionFor(member, { name: "Second", permission: "EDIT" });
    const id = "6d41402a-bc4b-4a76-b971-9d911017c592";
    first.collection.items.push(sharedItemRecord(first.key, first.collection.id, { name: "Twice" }, { id }));
    second.collection.items.push(
      sharedItemRecord(second.key, second.collection.id, { name: "Twice" }, { id, version: 4 }),
    );
    const session = await opened(hostHarness(), listing([first.collection, second.collection]));
    expect((await session.items()).map((row) => [row.name, row.vault, row.version])).toEqual([["Twice", "Second", 4]]);
  });

  it("shows no shared vaults when the user has no key pair", async () => {
    const session = await opened(hostHarness(), listing([collectionFor(member, { name: "Family" }).collection], null));
    expect(session.sharedVaults()).toEqual([]);
  });

  it.each([
    ["the listing finds no connection", () => ({ fail: true }) as const],
    ["the listing is refused as unauthorised", () => unauthorized],
    // A private key sealed under the vault key for another user id does not open for this one.
    ["the private key does not open", () => ok(listing([], stranger.keys))],
  ])("keeps the previous view when %s", async (_, answer) => {
    const family = collectionFor(member, { name: "Family", items: [{ name: "Wi-Fi" }] });
    const h = hostHarness();
    const session = await opened(h, listing([family.collection]));
    await reloadWith(h, session, answer());
    expect(session.status().state).toBe("unlocked");
    expect(session.sharedVaults().map((v) => v.name)).toEqual(["Family"]);
    expect((await session.items()).length).toBe(1);
  });

  it("is dropped with the vault at lock", async () => {
    const h = hostHarness();
    const session = await opened(h, listing([collectionFor(member, { name: "Family" }).collection]));
    session.lock();
    expect(session.sharedVaults()).toEqual([]);
  });
});

describe("writing into collections", () => {
  const newId = "7d41402a-bc4b-4a76-b971-9d911017c592";

  it("saves a new item into an editable collection with its key version, reloads the view and writes no copy", async () => {
    const work = collectionFor(member, { name: "Work", permission: "EDIT", keyVersion: 3 });
    const h = hostHarness({ newItemId: () => newId.toUpperCase() });
    const session = await opened(h, listing([work.collection]));
    const writes = h.host.named("cache_write").length;
    const id = work.collection.id;
    h.service.answer(sharedItemRoute("PUT", id, newId), ok({ version: 1 }));
    const after = collectionFor(member, { id, key: work.key, name: "Work", permission: "EDIT", keyVersion: 3 });
    after.collection.items.push(sharedItemRecord(work.key, id, { name: "Deploy key" }, { id: newId, keyVersion: 3 }));
    h.service.answer(routes.shared, ok(listing([after.collection])));
    expect(await session.saveItem(null, { name: "Deploy key" }, 0, { collectionId: id })).toEqual({
      ok: true,
      id: newId,
    });
    const body = h.service.requests.find((r) => r.route === sharedItemRoute("PUT", id, newId))?.body;
    expect(body).toMatchObject({ keyVersion: 3, baseVersion: 0 });
    expect((await session.item(newId))?.data).toEqual({ name: "Deploy key" });
    expect(h.host.named("cache_write").length).toBe(writes);
  });

  it.each([
    ["saving into a collection without a permission", "save"],
    ["deleting from a read-only collection", "delete"],
  ])("%s is read_only without a call", async (_, op) => {
    const family = collectionFor(member, { name: "Family", items: [{ name: "Wi-Fi" }] });
    const h = hostHarness();
    const session = await opened(h, listing([family.collection]));
    const sent = h.service.requests.length;
    const item = family.collection.items[0]!;
    const result =
      op === "save"
        ? await session.saveItem(null, { name: "New" }, 0, { collectionId: family.collection.id })
        : await session.deleteItem(item.id, 1);
    expect(result).toEqual({ ok: false, error: "read_only" });
    expect(h.service.requests.length).toBe(sent);
  });

  it("a collection that is not in the view is not_found", async () => {
    const session = await opened(hostHarness(), listing([]));
    expect(await session.saveItem(null, { name: "New" }, 0, { collectionId: newId })).toEqual({
      ok: false,
      error: "not_found",
    });
  });

  it("a withdrawn permission reloads the view, then answers read_only", async () => {
    const work = collectionFor(member, { name: "Work", permission: "EDIT", items: [{ name: "Build server" }] });
    const h = hostHarness();
    const session = await opened(h, listing([work.collection]));
    const item = work.collection.items[0]!;
    h.service.answer(sharedItemRoute("PUT", work.collection.id, item.id), err(403, "forbidden"));
    h.service.answer(routes.shared, ok(listing([{ ...work.collection, permission: "READ" }])));
    expect(await session.saveItem(item.id, { name: "Renamed" }, 1)).toEqual({ ok: false, error: "read_only" });
    expect(session.sharedVaults()).toEqual([{ id: work.collection.id, name: "Work", editable: false }]);
  });

  it("a replaced collection key answers version_conflict with theirs under the new key", async () => {
    const work = collectionFor(member, {
      name: "Work",
      permission: "EDIT",
      keyVersion: 1,
      items: [{ name: "Build server" }],
    });
    const h = hostHarness();
    const session = await opened(h, listing([work.collection]));
    const item = work.collection.items[0]!;
    const id = work.collection.id;
    const rekeyed = collectionFor(member, { id, name: "Work", permission: "EDIT", keyVersion: 2 });
    const theirs = sharedItemRecord(
      rekeyed.key,
      id,
      { name: "Build server", note: "moved" },
      { id: item.id, version: 2, keyVersion: 2 },
    );
    rekeyed.collection.items.push(theirs);
    const put = sharedItemRoute("PUT", id, item.id);
    h.service
      .answer(put, err(409, "stale_key"))
      .answer(routes.sync, emptyPage)
      .answer(routes.shared, ok(listing([rekeyed.collection])));
    const result = await session.saveItem(item.id, { name: "Mine" }, 1);
    expect(result).toEqual({
      ok: false,
      error: "version_conflict",
      theirs: { id: item.id, data: { name: "Build server", note: "moved" }, version: 2, vault: "Work", editable: true },
    });
    h.service.answer(put, ok({ version: 3 })).answer(routes.shared, ok(listing([rekeyed.collection])));
    expect(await session.saveItem(item.id, { name: "Mine" }, 2)).toEqual({ ok: true, id: item.id });
    expect(h.service.requests.filter((r) => r.route === put).at(-1)?.body).toMatchObject({
      keyVersion: 2,
      baseVersion: 2,
    });
  });

  it("a delete of an item the service no longer has succeeds; other failures are mapped", async () => {
    const work = collectionFor(member, { name: "Work", permission: "MANAGE", items: [{ name: "A" }, { name: "B" }] });
    const h = hostHarness();
    const session = await opened(h, listing([work.collection]));
    const [a, b] = work.collection.items;
    h.service
      .answer(sharedItemRoute("DELETE", work.collection.id, a!.id), err(404, "not_found"))
      .answer(routes.shared, ok(listing([{ ...work.collection, items: [b!] }])));
    expect(await session.deleteItem(a!.id, 1)).toEqual({ ok: true, id: a!.id });
    expect((await session.items()).map((row) => row.name)).toEqual(["B"]);
    h.service.answer(sharedItemRoute("DELETE", work.collection.id, b!.id), unauthorized);
    expect(await session.deleteItem(b!.id, 1)).toEqual({ ok: false, error: "signed_out" });
    expect(session.status()).toMatchObject({ state: "signed-out", notice: "signed_out" });
  });
});
