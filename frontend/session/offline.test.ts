import { describe, expect, it, vi } from "vitest";
import { hostHarness, type HostHarness } from "../test-support/host-fake";
import { SessionCore } from "./core";
import { offlineCopyText } from "./offline-copy";
import { createVaultSession } from "./session";
import {
  deviceId,
  email,
  held,
  itemRoute,
  ok,
  password,
  routes,
  sealedRecord,
  testAccount,
  token,
  unauthorized,
} from "../test-support/test-service";
import type { UnlockedState } from "./state";
import type { OfflineCopy, VaultSession } from "./types";

// Made once for the file: its key derivation is the slow part of every test here.
const account = await testAccount();
const record = await sealedRecord(account.vaultKey, { name: "Router", password: "p" }, { revision: 4 });

const network = { fail: true } as const;
const sessionEntry = JSON.stringify({ token, email, deviceId });

function copyOf(overrides: Partial<OfflineCopy> = {}): OfflineCopy {
  return {
    deviceId,
    email,
    revision: 4,
    vaultKey: account.vaultKeyRecord,
    items: [record],
    folders: null,
    ...overrides,
  };
}

/** Restored "locked" from the host store, with `copy` on disk. */
async function lockedWithCopy(h: HostHarness, copy: string | null = offlineCopyText(copyOf())): Promise<VaultSession> {
  h.host.entries.set("session", sessionEntry);
  h.host.cacheFile = copy;
  const session = createVaultSession(h.deps);
  await session.ready();
  return session;
}

async function offline(h: HostHarness): Promise<VaultSession> {
  const session = await lockedWithCopy(h);
  h.service.answer(routes.vaultKey, network);
  expect(await session.unlock(password)).toEqual({
    status: expect.objectContaining({ state: "unlocked", offline: true }),
  });
  return session;
}

describe("the write step", () => {
  it("writes the copy at the end of an online unlock, without the token", async () => {
    const h = hostHarness();
    const session = await lockedWithCopy(h, null);
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
      .answer(routes.items, ok({ items: [record], revision: 4 }));
    await session.unlock(password);
    expect(h.host.cacheFile).toBe(offlineCopyText(copyOf()));
    expect(h.host.cacheFile).not.toContain(token);
  });

  it("a sign-out while the unlock's copy is still on its way deletes the copy after it, never before", async () => {
    const h = hostHarness();
    const session = await lockedWithCopy(h, null);
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
      .answer(routes.items, ok({ items: [record], revision: 4 }))
      .answer(routes.logout, ok({}));
    const hostWrite = h.host.cacheWrite;
    let release = (): void => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    Object.assign(h.host, {
      cacheWrite: async (...args: Parameters<typeof hostWrite>) => {
        await gate;
        return hostWrite(...args);
      },
    });
    await session.unlock(password);
    const signingOut = session.signOut();
    await new Promise((resolve) => setTimeout(resolve, 10));
    release();
    await signingOut;
    expect(h.host.cacheFile).toBeNull();
    expect(h.host.calls.map((call) => call.name).filter((name) => name.startsWith("cache_"))).toEqual([
      "cache_write",
      "cache_delete",
    ]);
  });

  it("many writes at once share one more write after the running one, and each caller waits for it", async () => {
    const releases: Array<() => void> = [];
    const write = vi.fn(() => new Promise<void>((resolve) => releases.push(resolve)));
    const offlineSteps = { write, unlock: vi.fn(), fallback: vi.fn() };
    const core = new SessionCore(hostHarness().deps, { offline: offlineSteps });
    const vault = {} as UnlockedState;
    const finished: number[] = [];
    const first = core.writeOfflineCopy(vault).then(() => finished.push(0));
    const later = [1, 2, 3, 4].map((n) => core.writeOfflineCopy(vault).then(() => finished.push(n)));
    expect(write).toHaveBeenCalledTimes(1);
    releases[0]?.();
    await first;
    await vi.waitFor(() => expect(write).toHaveBeenCalledTimes(2));
    // The later callers' changes are only on disk once the second write is done.
    expect(finished).toEqual([0]);
    releases[1]?.();
    await Promise.all(later);
    expect(finished).toEqual([0, 1, 2, 3, 4]);
    expect(write).toHaveBeenCalledTimes(2);
  });

  it("writes in a batch leave the copy to one write at the end of the outermost batch", async () => {
    const write = vi.fn(() => Promise.resolve());
    const core = new SessionCore(hostHarness().deps, { offline: { write, unlock: vi.fn(), fallback: vi.fn() } });
    const first = {} as UnlockedState;
    const last = {} as UnlockedState;
    const answer = await core.batch(async () => {
      await Promise.all([core.writeOfflineCopy(first), core.writeOfflineCopy(first)]);
      await core.batch(() => core.writeOfflineCopy(last));
      expect(write).not.toHaveBeenCalled();
      return "done";
    });
    expect(answer).toBe("done");
    expect(write.mock.calls).toEqual([[core, last]]);
    // A batch that fails still writes what its writes changed; one without writes writes nothing.
    await expect(
      core.batch(() => core.writeOfflineCopy(first).then(() => Promise.reject(new Error("x")))),
    ).rejects.toThrow();
    await core.batch(() => Promise.resolve());
    expect(write.mock.calls).toEqual([
      [core, last],
      [core, first],
    ]);
  });

  it("fails silently: a host that refuses the copy leaves the unlock successful", async () => {
    const h = hostHarness();
    const session = await lockedWithCopy(h, null);
    h.host.failing.add("cache_write");
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
      .answer(routes.items, ok({ items: [], revision: 4 }));
    expect(await session.unlock(password)).toEqual({ status: expect.objectContaining({ state: "unlocked" }) });
  });
});

describe("offline unlock", () => {
  it("opens the copy read-only with the master password", async () => {
    const h = hostHarness();
    const session = await offline(h);
    expect((await session.items()).map((row) => row.name)).toEqual(["Router"]);
    expect((await session.item(record.id))?.data).toEqual({ name: "Router", password: "p" });
    expect(session.sharedVaults()).toEqual([]);
    const sent = h.service.requests.length;
    expect(await session.saveItem(record.id, { name: "Other" }, 1)).toEqual({ ok: false, error: "offline" });
    expect(await session.deleteItem(record.id, 1)).toEqual({ ok: false, error: "offline" });
    expect(await session.editSections({ kind: "add", id: "f1", name: "Work" })).toEqual({
      ok: false,
      error: "offline",
    });
    expect(h.service.requests.length).toBe(sent);
    expect(h.host.named("cache_write")).toEqual([]);
  });

  it.each([
    ["no copy", (h: HostHarness) => void (h.host.cacheFile = null)],
    ["the setting off", (h: HostHarness) => h.setting.set(false)],
    [
      "a copy of another device",
      (h: HostHarness) => void (h.host.cacheFile = offlineCopyText(copyOf({ deviceId: deviceId.toUpperCase() }))),
    ],
    [
      "a copy of another account",
      (h: HostHarness) => void (h.host.cacheFile = offlineCopyText(copyOf({ email: "USER@example.test" }))),
    ],
    [
      "a copy with an extra member",
      (h: HostHarness) => void (h.host.cacheFile = offlineCopyText(copyOf()).replace("{", '{"token":"x",')),
    ],
    [
      "a copy of format 2",
      (h: HostHarness) => void (h.host.cacheFile = offlineCopyText(copyOf()).replace('"format":1', '"format":2')),
    ],
    ["an unreadable copy file", (h: HostHarness) => void h.host.failing.add("cache_read")],
  ])("answers network with %s", async (_, arrange) => {
    const h = hostHarness();
    const session = await lockedWithCopy(h);
    arrange(h);
    h.service.answer(routes.vaultKey, network);
    expect(await session.unlock(password)).toEqual({
      error: "network",
      status: expect.objectContaining({ state: "locked" }),
    });
    if (!h.setting.get()) expect(h.host.named("cache_read")).toEqual([]);
  });

  it("answers wrong_password for a password that does not open the copy", async () => {
    const h = hostHarness();
    const session = await lockedWithCopy(h);
    h.service.answer(routes.vaultKey, network);
    expect(await session.unlock("not it")).toEqual({
      error: "wrong_password",
      status: expect.objectContaining({ state: "locked" }),
    });
  });

  it("opens from the copy when the item fetch after a PIN or password unlock finds no connection", async () => {
    const h = hostHarness();
    const session = await lockedWithCopy(h);
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
      .answer(routes.items, network);
    expect(await session.unlock(password)).toEqual({
      status: expect.objectContaining({ state: "unlocked", offline: true }),
    });
    expect((await session.items()).length).toBe(1);
  });

  it("a lock during the offline unlock leaves the vault locked", async () => {
    const h = hostHarness();
    const session = await lockedWithCopy(h);
    const answer = held();
    h.service.answer(routes.vaultKey, answer);
    const pending = session.unlock(password);
    await answer.arrived;
    session.lock();
    answer.release(network);
    expect(await pending).toEqual({ status: expect.objectContaining({ state: "locked" }) });
  });
});

describe("back online", () => {
  it("the first successful synchronisation continues from the copy's revision and rewrites the copy", async () => {
    const h = hostHarness();
    const session = await offline(h);
    const added = await sealedRecord(account.vaultKey, { name: "Added" }, { revision: 6 });
    h.service.answer(routes.sync, ok({ changes: [added], revision: 6, more: false, reset: false }));
    h.service.answer(routes.shared, ok({ userId: "u1", keys: null, collections: [] }));
    const result = await session.sync(true);
    expect(result.status).not.toHaveProperty("offline");
    expect(h.service.requests.find((r) => r.route === routes.sync)?.url).toMatch(/since=4$/);
    expect(h.service.count(routes.shared)).toBe(1);
    expect(JSON.parse(h.host.cacheFile ?? "{}")).toMatchObject({ revision: 6, items: [record, added] });
    h.service.answer(itemRoute("DELETE", added.id), ok({ deleted: true, version: 2, revision: 7 }));
    expect(await session.deleteItem(added.id, 1)).toEqual({ ok: true, id: added.id });
  });

  it("a failed synchronisation stays offline", async () => {
    const h = hostHarness();
    const session = await offline(h);
    h.service.answer(routes.sync, network);
    expect(await session.sync(true)).toEqual({ error: "network", status: expect.objectContaining({ offline: true }) });
  });
});

describe("deletion", () => {
  it("a lock keeps the copy; sign-out, sign-in and a forced sign-out delete it", async () => {
    const h = hostHarness();
    const session = await offline(h);
    session.lock();
    expect(h.host.cacheFile).not.toBeNull();

    h.service.answer(routes.logout, ok({}));
    await session.signOut();
    expect(h.host.cacheFile).toBeNull();

    h.host.cacheFile = "{}";
    h.service.answer(routes.prelogin, network);
    await session.signIn({ email, password, replaceDevice: false });
    expect(h.host.cacheFile).toBeNull();

    const forced = hostHarness();
    const restored = await lockedWithCopy(forced);
    forced.service.answer(routes.vaultKey, unauthorized);
    expect((await restored.unlock(password)).error).toBe("signed_out");
    expect(forced.host.cacheFile).toBeNull();
  });
});
