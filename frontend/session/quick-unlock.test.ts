import { describe, expect, it, vi } from "vitest";
import { fastPin, hostHarness, type HostHarness } from "../test-support/host-fake";
import type { HostResult } from "./host";
import { deviceId, err, held, ok, password, routes, testAccount, unauthorized } from "../test-support/test-service";
import type { VaultSession } from "./types";
import { listing, signedInSession } from "../test-support/sessions";

// Made once for the file: its key derivation is the slow part of every test here.
const account = await testAccount();

const share = (fill = 7): string => Buffer.alloc(32, fill).toString("base64");
const network = { fail: true } as const;

const unlocked = (h: HostHarness) => signedInSession(h, account);

/** A session with a PIN set up for the share `share()`, then locked. */
async function lockedWithPin(h: HostHarness): Promise<VaultSession> {
  const session = await unlocked(h);
  h.service.answer(routes.vaultKey, ok(account.vaultKeyRecord)).answer(routes.pinSetup, ok({ serverShare: share() }));
  expect((await session.setupPin(password, "1234")).error).toBeUndefined();
  session.lock();
  return session;
}

async function lockedWithHello(h: HostHarness): Promise<VaultSession> {
  const session = await unlocked(h);
  h.service.answer(routes.vaultKey, ok(account.vaultKeyRecord)).answer(routes.helloSetup, ok({ serverShare: share() }));
  expect((await session.setupHello(password)).error).toBeUndefined();
  session.lock();
  return session;
}

describe("PIN set-up", () => {
  it("stores a record for the device and then opens the vault with the same PIN", async () => {
    const h = hostHarness();
    const session = await lockedWithPin(h);
    expect(session.status()).toMatchObject({ state: "locked", pin: true });
    expect(JSON.parse(h.host.entries.get("pin") ?? "{}")).toMatchObject({ deviceId });
    const setupBody = h.service.requests.find((r) => r.route === routes.pinSetup)?.body as {
      pinAuth: string;
      authHash: string;
    };
    h.service
      .answer(routes.pinUnlock, ok({ serverShare: share() }))
      .answer(routes.items, listing())
      .answer(routes.vaultKey, ok(account.vaultKeyRecord));
    const result = await session.unlockWithPin("1234");
    expect(result).toEqual({ status: expect.objectContaining({ state: "unlocked", pin: true }) });
    expect(h.service.requests.find((r) => r.route === routes.pinUnlock)?.body).toEqual({ pinAuth: setupBody.pinAuth });
  });

  it("deletes a PIN the service already holds for the device and sets up again once", async () => {
    const h = hostHarness();
    const session = await unlocked(h);
    const before = h.service.requests.length;
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord))
      .answer(routes.pinSetup, err(409, "pin_exists"), ok({ serverShare: share() }))
      .answer(routes.pinDisable, ok({}));
    expect((await session.setupPin(password, "1234")).status.pin).toBe(true);
    const sent = h.service.requests.slice(before);
    expect(sent.map((r) => r.route)).toEqual([routes.vaultKey, routes.pinSetup, routes.pinDisable, routes.pinSetup]);
    expect(sent[3]?.body).toEqual(sent[1]?.body);
  });

  it.each([
    [
      "the local wrap fails after the service accepted",
      ok({ serverShare: Buffer.alloc(31).toString("base64") }),
      "error",
      true,
    ],
    ["the service refuses the master password", err(400, "wrong_password"), "wrong_password", false],
    ["the PIN is still there after the retry", err(409, "pin_exists"), "error", false],
  ])("%s", async (_, answer, error, undone) => {
    const h = hostHarness();
    const session = await unlocked(h);
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord))
      .answer(routes.pinSetup, answer, answer)
      .byDefault(routes.pinDisable, ok({}));
    const result = await session.setupPin(password, "1234");
    expect(result).toMatchObject({ error, status: { state: "unlocked", pin: false } });
    expect(h.host.entries.has("pin")).toBe(false);
    const lastDisable =
      h.service.routes().lastIndexOf(routes.pinDisable) > h.service.routes().lastIndexOf(routes.pinSetup);
    expect(lastDisable).toBe(undone);
  });

  it("keeps a record stored after a lock during the set-up", async () => {
    const h = hostHarness();
    const session = await unlocked(h);
    const answer = held();
    h.service.answer(routes.vaultKey, ok(account.vaultKeyRecord)).answer(routes.pinSetup, answer);
    const pending = session.setupPin(password, "1234");
    await answer.arrived;
    session.lock();
    answer.release(ok({ serverShare: share() }));
    expect(await pending).toEqual({ status: expect.objectContaining({ state: "locked", pin: true }) });
  });

  it.each([
    ["a PIN of letters", "12a4", "unlocked", "error"],
    ["a locked vault", "1234", "locked", "error"],
    ["no account", "1234", "signed-out", "signed_out"],
  ])("refuses %s without sending the PIN", async (_, pin, state, error) => {
    const h = hostHarness();
    const session = await unlocked(h);
    if (state === "locked") session.lock();
    if (state === "signed-out") await session.signOut();
    h.service.byDefault(routes.vaultKey, ok(account.vaultKeyRecord));
    expect((await session.setupPin(password, pin)).error).toBe(error);
    expect(h.service.count(routes.pinSetup)).toBe(0);
  });
});

describe("PIN unlock", () => {
  it.each([
    ["a wrong PIN", err(400, "invalid_pin", { attemptsLeft: 3 }), { error: "invalid_pin", attemptsLeft: 3 }, true],
    ["the service turned the PIN off", err(423, "pin_locked"), { error: "pin_locked" }, false],
    ["no connection", network, { error: "network" }, true],
    ["an unknown failure", err(500, "internal"), { error: "error" }, true],
  ])("%s", async (_, answer, outcome, kept) => {
    const h = hostHarness();
    const session = await lockedWithPin(h);
    h.service.answer(routes.pinUnlock, answer);
    const result = await session.unlockWithPin("1235");
    expect(result).toEqual({ ...outcome, status: expect.objectContaining({ state: "locked", pin: kept }) });
    expect(h.host.entries.has("pin")).toBe(kept);
  });

  it("without a stored record answers pin_locked and sends nothing", async () => {
    const h = hostHarness();
    const session = await lockedWithPin(h);
    h.host.entries.set("pin", (h.host.entries.get("pin") ?? "").replace(deviceId, deviceId.toUpperCase()));
    expect(await session.unlockWithPin("1234")).toEqual({
      error: "pin_locked",
      status: expect.objectContaining({ pin: false }),
    });
    expect(h.service.count(routes.pinUnlock)).toBe(0);
  });

  it("a PIN of three digits is an error and sends nothing", async () => {
    const h = hostHarness();
    const session = await lockedWithPin(h);
    expect((await session.unlockWithPin("123")).error).toBe("error");
    expect(h.service.count(routes.pinUnlock)).toBe(0);
  });

  it("a wrong server share is an error and leaves the vault locked", async () => {
    const h = hostHarness();
    const session = await lockedWithPin(h);
    h.service.answer(routes.pinUnlock, ok({ serverShare: share(8) }));
    expect(await session.unlockWithPin("1234")).toEqual({
      error: "error",
      status: expect.objectContaining({ state: "locked", pin: true }),
    });
  });

  it("an unauthorised answer signs out and removes everything stored", async () => {
    const h = hostHarness();
    const session = await lockedWithPin(h);
    h.service.answer(routes.pinUnlock, unauthorized);
    expect(await session.unlockWithPin("1234")).toEqual({
      error: "signed_out",
      status: expect.objectContaining({ state: "signed-out", notice: "signed_out" }),
    });
    expect([...h.host.entries.keys()]).toEqual([]);
  });

  it("a lock while the service answers leaves the vault locked", async () => {
    const h = hostHarness();
    const session = await lockedWithPin(h);
    const answer = held();
    h.service.answer(routes.pinUnlock, answer);
    const pending = session.unlockWithPin("1234");
    await answer.arrived;
    session.lock();
    answer.release(ok({ serverShare: share() }));
    expect(await pending).toEqual({ status: expect.objectContaining({ state: "locked" }) });
    expect(h.service.count(routes.items)).toBe(1);
  });

  it("is a no-op on an open vault", async () => {
    const h = hostHarness();
    const session = await unlocked(h);
    expect(await session.unlockWithPin("1234")).toEqual({ status: expect.objectContaining({ state: "unlocked" }) });
  });
});

describe("PIN switch-off", () => {
  it.each([
    ["the service agrees", ok({}), undefined],
    ["there is no connection", network, "network"],
  ])("forgets the local record when %s", async (_, answer, error) => {
    const h = hostHarness();
    const session = await lockedWithPin(h);
    h.service.answer(routes.pinDisable, answer);
    const result = await session.disablePin();
    expect(result.error).toBe(error);
    expect(result.status).toMatchObject({ state: "locked", pin: false });
    expect(h.host.entries.has("pin")).toBe(false);
  });
});

describe("the offline copy after a PIN unlock", () => {
  it("is written only after one extra vault-key fetch; without it the save still succeeds", async () => {
    const newId = "4d41402a-bc4b-4a76-b971-9d911017c592";
    const h = hostHarness({ newItemId: () => newId });
    const session = await lockedWithPin(h);
    h.host.cacheFile = null;
    h.service
      .answer(routes.pinUnlock, ok({ serverShare: share() }))
      .answer(routes.items, listing())
      .answer(routes.vaultKey, network);
    expect((await session.unlockWithPin("1234")).status.state).toBe("unlocked");
    expect(h.host.cacheFile).toBeNull();

    const sealed = {
      ciphertext: "AA==",
      iv: "AA==",
      tag: "AA==",
      encryptedName: "AA==",
      nameIv: "AA==",
      nameTag: "AA==",
    };
    const stored = { id: newId, ...sealed, version: 1, revision: 6, updatedAt: "x" };
    h.service.byDefault(`PUT /api/vault/items/${newId}`, ok({ item: stored }));
    const fetches = h.service.count(routes.vaultKey);
    h.service.answer(routes.vaultKey, err(503, "unavailable"));
    expect(await session.saveItem(null, { name: "New" }, 0)).toEqual({ ok: true, id: newId });
    expect(h.host.cacheFile).toBeNull();

    h.service.answer(routes.vaultKey, ok(account.vaultKeyRecord));
    expect((await session.saveItem(newId, { name: "Renamed" }, 1)).ok).toBe(true);
    expect(h.service.count(routes.vaultKey)).toBe(fetches + 2);
    expect(JSON.parse(h.host.cacheFile ?? "{}")).toMatchObject({
      format: 1,
      deviceId,
      revision: 5,
      vaultKey: account.vaultKeyRecord,
      items: [stored],
    });
  });
});

describe("authenticator set-up", () => {
  it("stores the record and then opens the vault with a fresh signature", async () => {
    const h = hostHarness();
    const session = await lockedWithHello(h);
    expect(session.status()).toMatchObject({ state: "locked", hello: true });
    expect(JSON.parse(h.host.entries.get("hello") ?? "{}")).toMatchObject({ deviceId });
    h.service
      .answer(routes.helloUnlock, ok({ serverShare: share() }))
      .answer(routes.items, listing())
      .answer(routes.vaultKey, ok(account.vaultKeyRecord));
    expect(await session.unlockWithHello()).toEqual({
      status: expect.objectContaining({ state: "unlocked", hello: true }),
    });
    expect(h.service.requests.find((r) => r.route === routes.helloUnlock)?.body).toEqual({});
  });

  it("refuses a wrong master password before any prompt", async () => {
    const h = hostHarness();
    const session = await unlocked(h);
    h.service.answer(routes.vaultKey, ok(account.vaultKeyRecord));
    expect((await session.setupHello("not the password")).error).toBe("wrong_password");
    expect(h.host.calls.map((c) => c.name).filter((name) => name === "hello_create" || name === "hello_sign")).toEqual(
      [],
    );
    expect(h.service.count(routes.helloSetup)).toBe(0);
  });

  it.each([
    [
      "the computer has no authenticator",
      (h: HostHarness) => void (h.host.authenticatorAvailable = false),
      "hello_unavailable",
    ],
    [
      "the user cancels the key creation",
      (h: HostHarness) => void (h.host.authenticatorCreates = false),
      "hello_cancelled",
    ],
    ["the user cancels the signature", (h: HostHarness) => void (h.host.signingKey = null), "hello_cancelled"],
  ])("%s", async (_, arrange, error) => {
    const h = hostHarness();
    const session = await unlocked(h);
    arrange(h);
    h.service.byDefault(routes.vaultKey, ok(account.vaultKeyRecord));
    expect(await session.setupHello(password)).toEqual({
      error,
      status: expect.objectContaining({ state: "unlocked" }),
    });
    expect(h.service.count(routes.helloSetup)).toBe(0);
  });

  it("without an authenticator adapter answers hello_unavailable", async () => {
    const h = hostHarness({ hello: undefined });
    const session = await unlocked(h);
    expect((await session.setupHello(password)).error).toBe("hello_unavailable");
    expect((await session.unlockWithHello()).error).toBe("hello_unavailable");
  });

  it("switches the service side off again when the record cannot be stored", async () => {
    const h = hostHarness();
    const session = await unlocked(h);
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord))
      .answer(routes.helloSetup, ok({ serverShare: share() }))
      .answer(routes.helloDisable, ok({}));
    h.host.failing.add("store_set");
    expect(await session.setupHello(password)).toEqual({
      error: "error",
      status: expect.not.objectContaining({ hello: true }),
    });
    expect(h.service.count(routes.helloDisable)).toBe(1);
  });
});

type Arrange = (h: HostHarness) => void;
const cancelSigning: Arrange = (h) => void (h.host.signingKey = null);
const replaceKey: Arrange = (h) => void (h.host.signingKey = "authenticator-key-2");
const nothing: Arrange = () => {};

describe("authenticator unlock", () => {
  it.each([
    ["the user cancels", cancelSigning, null, "hello_cancelled", true, 0],
    ["the service no longer has the method (410)", nothing, err(410, "gone"), "hello_off", false, 0],
    ["the authenticator key was replaced", replaceKey, ok({ serverShare: share() }), "hello_off", false, 1],
    ["no connection", nothing, network, "network", true, 0],
  ] as const)("%s", async (_, arrange, answer, error, kept, disables) => {
    const h = hostHarness();
    const session = await lockedWithHello(h);
    arrange(h);
    if (answer !== null) h.service.answer(routes.helloUnlock, answer);
    h.service.byDefault(routes.helloDisable, ok({}));
    const result = await session.unlockWithHello();
    expect(result.error).toBe(error);
    expect(result.status.state).toBe("locked");
    expect(result.status.hello === true).toBe(kept);
    expect(h.host.entries.has("hello")).toBe(kept);
    expect(h.service.count(routes.helloDisable)).toBe(disables);
  });

  it("without a usable record turns the method off locally", async () => {
    const h = hostHarness();
    const session = await lockedWithHello(h);
    h.host.entries.set("hello", "{}");
    expect(await session.unlockWithHello()).toEqual({
      error: "hello_off",
      status: expect.not.objectContaining({ hello: true }),
    });
    expect(h.host.entries.has("hello")).toBe(false);
    expect(h.service.count(routes.helloUnlock)).toBe(0);
  });

  it("switch-off deletes the record whatever the service answers, and maps its failure", async () => {
    const h = hostHarness();
    const session = await lockedWithHello(h);
    h.service.answer(routes.helloDisable, network);
    expect(await session.disableHello()).toEqual({
      error: "network",
      status: expect.not.objectContaining({ hello: true }),
    });
    expect(h.host.entries.has("hello")).toBe(false);
  });

  it("sign-out switches the method off at the service and keeps the PIN", async () => {
    const h = hostHarness();
    const session = await lockedWithHello(h);
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
      .answer(routes.items, listing());
    expect((await session.unlock(password)).status.state).toBe("unlocked");
    h.service.answer(routes.vaultKey, ok(account.vaultKeyRecord)).answer(routes.pinSetup, ok({ serverShare: share() }));
    await session.setupPin(password, "1234");
    h.service.answer(routes.helloDisable, ok({})).answer(routes.logout, ok({}));
    expect(await session.signOut()).toMatchObject({ state: "signed-out" });
    expect(h.service.count(routes.helloDisable)).toBe(1);
    expect([...h.host.entries.keys()]).toEqual(["pin"]);
  });
});

describe("secrets after a quick unlock", () => {
  const zeroed = (buffers: Uint8Array[]): boolean[] => buffers.map((bytes) => bytes.every((b) => b === 0));
  /** The fast PIN set, keeping every PIN key it derives so the test can look at them afterwards. */
  const notingPinKeys = () => {
    const pinKeys: Uint8Array[] = [];
    const pin: typeof fastPin = {
      ...fastPin,
      derivePinKey: async (...args) => {
        const key = await fastPin.derivePinKey(...args);
        pinKeys.push(key);
        return key;
      },
    };
    return { pinKeys, pin };
  };

  it.each([
    ["opens the vault", ok({ serverShare: share() }), "unlocked"],
    ["is refused", err(400, "invalid_pin", { attemptsLeft: 3 }), "locked"],
  ])("the PIN key and the service's share are zeroed when the PIN %s", async (_, answer, state) => {
    const { pinKeys, pin } = notingPinKeys();
    const shares: Uint8Array[] = [];
    const h = hostHarness({
      pin: {
        ...pin,
        derivePinWrapKey: (key, serverShare) => {
          shares.push(serverShare);
          return fastPin.derivePinWrapKey(key, serverShare);
        },
      },
    });
    const session = await lockedWithPin(h);
    pinKeys.length = 0;
    shares.length = 0;
    h.service.answer(routes.pinUnlock, answer).answer(routes.items, listing());
    expect((await session.unlockWithPin("1234")).status.state).toBe(state);
    expect(pinKeys).toHaveLength(1);
    expect(zeroed([...pinKeys, ...shares])).toEqual([...pinKeys, ...shares].map(() => true));
  });

  it.each([
    ["succeeds", ok({ serverShare: share() }), undefined],
    ["is refused by the service", err(500, "server_error"), "error"],
    ["gets a share it cannot use", ok({ serverShare: "not base64!" }), "error"],
  ])("the PIN key is zeroed when the set-up %s", async (_, answer, error) => {
    const { pinKeys, pin } = notingPinKeys();
    const h = hostHarness({ pin });
    const session = await unlocked(h);
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord))
      .answer(routes.pinSetup, answer)
      .answer(routes.pinDisable, ok({}));
    expect((await session.setupPin(password, "1234")).error).toBe(error);
    expect(pinKeys).toHaveLength(1);
    expect(zeroed(pinKeys)).toEqual([true]);
  });

  it("the authenticator's signature is zeroed once the vault is open", async () => {
    const h = hostHarness();
    const session = await lockedWithHello(h);
    const signing = vi.spyOn(h.host, "helloSign");
    h.service.answer(routes.helloUnlock, ok({ serverShare: share() })).answer(routes.items, listing());
    expect((await session.unlockWithHello()).status.state).toBe("unlocked");
    const signatures = await Promise.all(
      signing.mock.results.map(async (result) => {
        const answer = (await result.value) as HostResult<Uint8Array | null>;
        return answer.ok ? answer.value : null;
      }),
    );
    expect(signatures).toHaveLength(1);
    expect(signatures.map((signature) => signature?.every((b) => b === 0))).toEqual([true]);
  });
});
