import { afterEach, describe, expect, it, vi } from "vitest";
import type * as s from "../api/schemas";
import { generateKdfSalt } from "../crypto/kdf";
import { generateRecoveryKey } from "../crypto/recovery";
import { fastPin } from "../test-support/host-fake";
import type { SessionCore, SessionSteps } from "./core";
import { createVaultSession, defaultSteps } from "./session";
import {
  deviceId,
  email,
  err,
  fastDeriveKeys,
  type Harness,
  harness,
  held,
  ok,
  password,
  pinRecord,
  routes,
  sealedRecord,
  testAccount,
  token,
  unauthorized,
} from "../test-support/test-service";
import type { VaultDeps, VaultSession } from "./types";
import { listing, signedInSession } from "../test-support/sessions";

// Made once for the file: its key derivation is the slow part of every test here.
const account = await testAccount();

const granted = { token, deviceId };

/** A session that has read its (empty or given) store. */
async function started(h: Harness): Promise<VaultSession> {
  const session = createVaultSession(h.deps);
  await session.ready();
  return session;
}

/** A session signed in and unlocked through the whole sign-in flow. */
const unlocked = (h: Harness, items: s.ItemRecord[] = []) => signedInSession(h, account, items);

/** A session restored "locked" from a stored session. */
async function locked(h: Harness): Promise<VaultSession> {
  h.store.session = { token, email, deviceId };
  return started(h);
}

describe("start", () => {
  it.each([
    ["no stored session", (_: Harness) => {}, { state: "signed-out" }],
    [
      "a stored session",
      (h: Harness) => void (h.store.session = { token, email, deviceId }),
      { state: "locked", pin: false },
    ],
    [
      "a stored session with PIN and authenticator records",
      (h: Harness) => {
        h.store.session = { token, email, deviceId };
        h.store.pin = pinRecord();
        h.hello.blob = { deviceId, iv: new Uint8Array(12), ciphertext: new Uint8Array(32), tag: new Uint8Array(16) };
      },
      { state: "locked", pin: true, hello: true },
    ],
    [
      "a store that cannot be read",
      (h: Harness) => {
        h.store.session = { token, email, deviceId };
        h.store.failReads = true;
      },
      { state: "signed-out" },
    ],
  ])("%s", async (_name, arrange, expected) => {
    const h = harness();
    arrange(h);
    const session = await started(h);
    expect(session.status()).toMatchObject(expected);
    expect(h.service.requests).toEqual([]);
  });
});

describe("sign-in", () => {
  it("signs in, stores the session before opening, and opens the vault", async () => {
    const h = harness();
    const record = await sealedRecord(account.vaultKey, { name: "Mail" });
    const session = await unlocked(h, [record]);
    expect(session.status()).toEqual({
      state: "unlocked",
      email,
      deviceId,
      methods: [],
      notice: null,
      pin: false,
    });
    expect(h.store.session).toEqual({ token, email, deviceId });
    const login = h.service.requests.find((r) => r.route === routes.login);
    expect(login?.body).toMatchObject({ email, deviceId, deviceName: "Nuvrel — Windows", replaceDevice: false });
    expect(typeof (login?.body as { authHash: unknown }).authHash).toBe("string");
    expect((await session.items()).map((row) => row.name)).toEqual(["Mail"]);
  });

  it.each([
    ["prelogin rate limited", [routes.prelogin, err(429, "slow_down")], "rate_limited"],
    ["prelogin without connection", [routes.prelogin, { fail: true as const }], "network"],
    ["wrong credentials", [routes.login, err(401, "invalid_credentials")], "invalid_credentials"],
    ["unconfirmed address", [routes.login, err(403, "email_unverified")], "email_unverified"],
    ["vault not set up", [routes.login, err(409, "vault_setup_required")], "vault_setup_required"],
    ["an unknown service code", [routes.login, err(400, "teapot")], "error"],
    ["a malformed login answer", [routes.login, ok({ token: "nvd_short", deviceId })], "error"],
    [
      "second step without a known method",
      [routes.login, err(401, "two_factor_required", { ticket: "t", methods: ["sms"] })],
      "error",
    ],
  ] as const)("%s ends signed out with %s", async (_name, [route, answer], expected) => {
    const h = harness();
    // The failure goes first in its route's queue; the other route answers as it should.
    h.service.answer(route, answer);
    h.service.answer(routes.prelogin, ok(account.prelogin)).answer(routes.login, ok(granted));
    const session = await started(h);
    const result = await session.signIn({ email, password, replaceDevice: false });
    expect(result.error).toBe(expected);
    expect(result.status.state).toBe("signed-out");
    expect(h.store.session).toBeNull();
  });

  it("zeroes the derived hash once it is encoded, at sign-in and at unlock", async () => {
    const hashes: Uint8Array[] = [];
    const h = harness({
      deriveKeys: async (...args) => {
        const keys = await fastDeriveKeys(...args);
        hashes.push(keys.authHash);
        return keys;
      },
    });
    const session = await unlocked(h);
    session.lock();
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
      .answer(routes.items, listing());
    await session.unlock(password);
    expect(hashes).toHaveLength(2);
    expect(hashes.every((hash) => hash.length === 32 && hash.every((byte) => byte === 0))).toBe(true);
  });

  it("ends with 'error' when the store fails while the session is being stored", async () => {
    const h = harness();
    h.store.saveSession = () => Promise.reject(new Error("store refused"));
    h.service.answer(routes.prelogin, ok(account.prelogin)).answer(routes.login, ok(granted));
    const session = await started(h);
    const result = await session.signIn({ email, password, replaceDevice: false });
    expect(result).toMatchObject({ error: "error", status: { state: "signed-out" } });
    // The busy flag was cleared.
    expect((await session.unlock(password)).error).toBe("signed_out");
  });

  it("refuses service KDF parameters out of range with 'error' and sends no login", async () => {
    const h = harness();
    h.service.answer(
      routes.prelogin,
      ok({ ...account.prelogin, kdfParams: { memoryKib: 1024, iterations: 3, parallelism: 1 } }),
    );
    const session = await started(h);
    const result = await session.signIn({ email, password, replaceDevice: false });
    expect(result.error).toBe("error");
    expect(h.service.count(routes.login)).toBe(0);
  });

  it("keeps the session stored and ends locked when the vault-key fetch fails", async () => {
    const h = harness();
    h.service
      .answer(routes.prelogin, ok(account.prelogin))
      .answer(routes.login, ok(granted))
      .answer(routes.vaultKey, err(503, "maintenance"));
    const session = await started(h);
    const result = await session.signIn({ email, password, replaceDevice: false });
    expect(result).toMatchObject({ error: "error", status: { state: "locked", email, deviceId } });
    expect(h.store.session).toEqual({ token, email, deviceId });
    // The next start finds the account locked.
    expect((await started(harness({ store: h.store }))).status().state).toBe("locked");
  });

  it("wipes the previous session but keeps the PIN record when it begins", async () => {
    const h = harness();
    h.store.pin = pinRecord();
    const session = await locked(h);
    h.service.answer(routes.prelogin, err(500, "down"));
    await session.signIn({ email, password, deviceId, replaceDevice: false });
    expect(h.store.session).toBeNull();
    expect(h.store.pin).not.toBeNull();
    expect(h.cache.cleared).toBe(1);
  });
});

describe("second step", () => {
  const twoFactor = (methods: string[]) => err(401, "two_factor_required", { ticket: "ticket-1", methods });

  async function pending(h: Harness, methods: string[], withDevice = true): Promise<VaultSession> {
    h.service.answer(routes.prelogin, ok(account.prelogin)).answer(routes.login, twoFactor(methods));
    const session = await started(h);
    const result = await session.signIn({ email, password, ...(withDevice ? { deviceId } : {}), replaceDevice: false });
    expect(result.error).toBeUndefined();
    return session;
  }

  it.each([
    ["service order is not kept", ["email", "totp"], true, true, ["totp", "email"]],
    ["pin offered with a record for the device", ["pin", "totp", "backup"], true, true, ["pin", "totp", "backup"]],
    ["pin dropped without a PIN record", ["pin", "totp"], false, true, ["totp"]],
    ["pin dropped without a device id", ["pin", "totp"], true, false, ["totp"]],
    ["unknown methods dropped", ["sms", "backup"], false, true, ["backup"]],
  ])("%s", async (_name, offered, storePin, withDevice, expected) => {
    const h = harness();
    if (storePin) h.store.pin = pinRecord();
    const session = await pending(h, offered, withDevice);
    expect(session.status()).toMatchObject({ state: "two-factor", email, methods: expected, deviceId: null });
  });

  it("expires at exactly 300000 ms, not a millisecond earlier", async () => {
    const h = harness();
    const start = h.clock.now;
    const session = await pending(h, ["totp"]);
    h.clock.now = start + 299_999;
    expect(session.status().state).toBe("two-factor");
    h.clock.now = start + 300_000;
    expect(session.status().state).toBe("signed-out");
    expect((await session.secondFactor({ code: "123456", replaceDevice: false })).error).toBe("ticket_expired");
    expect(h.service.count(routes.secondFactor)).toBe(0);
  });

  it("opens the vault after a correct code, with the ticket and only the given step", async () => {
    const h = harness();
    const session = await pending(h, ["totp"]);
    h.service
      .answer(routes.secondFactor, ok(granted))
      .answer(routes.vaultKey, ok(account.vaultKeyRecord))
      .answer(routes.items, listing());
    const result = await session.secondFactor({ code: "123456", replaceDevice: false });
    expect(result).toEqual({ status: expect.objectContaining({ state: "unlocked", deviceId }) });
    expect(h.service.requests.find((r) => r.route === routes.secondFactor)?.body).toEqual({
      ticket: "ticket-1",
      code: "123456",
      replaceDevice: false,
    });
    expect(h.store.session).toEqual({ token, email, deviceId });
  });

  it.each([
    ["a wrong code stays", err(401, "invalid_second_factor"), "invalid_second_factor", "two-factor", true],
    ["rate limited stays", err(429, "x"), "rate_limited", "two-factor", true],
    ["an expired ticket wipes everything", err(401, "ticket_expired"), "ticket_expired", "signed-out", false],
    ["a suspended account wipes everything", err(403, "account_suspended"), "account_suspended", "signed-out", false],
  ])("%s", async (_name, answer, error, state, pinKept) => {
    const h = harness();
    h.store.pin = pinRecord();
    const session = await pending(h, ["totp"]);
    h.service.answer(routes.secondFactor, answer);
    const result = await session.secondFactor({ backupCode: "abcd-efgh", replaceDevice: false });
    expect(result).toMatchObject({ error, status: { state } });
    expect(h.store.pin !== null).toBe(pinKept);
  });

  describe("with the PIN", () => {
    // The PIN key's Argon2id is not what these tests are about.
    const fastPin = (h: Harness): VaultDeps["pin"] => ({
      ...h.deps.pin,
      derivePinKey: async (pin: string) => {
        if (!/^[0-9]{4}$/.test(pin)) throw new Error("PIN must be 4 digits");
        return new Uint8Array(32).fill(Number(pin[0]));
      },
    });

    async function pendingWithPin(): Promise<{ h: Harness; session: VaultSession }> {
      const base = harness();
      const h = harness({ pin: fastPin(base) });
      h.store.pin = pinRecord();
      return { h, session: await pending(h, ["pin", "totp"]) };
    }

    it("sends pinAuth and reports attempts left for a wrong PIN", async () => {
      const { h, session } = await pendingWithPin();
      h.service.answer(routes.secondFactor, err(401, "invalid_pin", { attemptsLeft: 3 }));
      const result = await session.secondFactor({ pin: "1234", replaceDevice: false });
      expect(result).toMatchObject({ error: "invalid_pin", attemptsLeft: 3, status: { methods: ["pin", "totp"] } });
      const body = h.service.requests.find((r) => r.route === routes.secondFactor)?.body as Record<string, unknown>;
      expect(Object.keys(body)).toEqual(["ticket", "pinAuth", "replaceDevice"]);
      expect(body["pinAuth"]).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    });

    it.each([
      ["wrong", err(401, "invalid_pin", { attemptsLeft: 3 })],
      ["locked", err(403, "pin_locked")],
      ["unanswered", { fail: true } as const],
    ])("zeroes the PIN key once pinAuth is sent, the PIN %s", async (_, answer) => {
      const base = harness();
      const keys: Uint8Array[] = [];
      const h = harness({
        pin: {
          ...fastPin(base),
          derivePinKey: async (pin: string, salt: Uint8Array) => {
            const key = await fastPin(base).derivePinKey(pin, salt);
            keys.push(key);
            return key;
          },
        },
      });
      h.store.pin = pinRecord();
      const session = await pending(h, ["pin", "totp"]);
      h.service.answer(routes.secondFactor, answer);
      await session.secondFactor({ pin: "1234", replaceDevice: false });
      expect(h.service.count(routes.secondFactor)).toBe(1);
      expect(keys.map((key) => key.length > 0 && key.every((b) => b === 0))).toEqual([true]);
    });

    it("forgets the PIN record and the method on 'pin_locked'", async () => {
      const { h, session } = await pendingWithPin();
      h.service.answer(routes.secondFactor, err(403, "pin_locked"));
      const result = await session.secondFactor({ pin: "1234", replaceDevice: false });
      expect(result).toMatchObject({ error: "pin_locked", status: { state: "two-factor", methods: ["totp"] } });
      expect(h.store.pin).toBeNull();
    });

    it("answers 'pin_locked' without a call when the record is gone", async () => {
      const { h, session } = await pendingWithPin();
      h.store.pin = null;
      const result = await session.secondFactor({ pin: "1234", replaceDevice: false });
      expect(result).toMatchObject({ error: "pin_locked", status: { methods: ["totp"] } });
      expect(h.service.count(routes.secondFactor)).toBe(0);
    });

    it("answers 'error' for a PIN that is not four digits", async () => {
      const { h, session } = await pendingWithPin();
      expect((await session.secondFactor({ pin: "123", replaceDevice: false })).error).toBe("error");
      expect(h.service.count(routes.secondFactor)).toBe(0);
    });
  });

  it.each([
    ["email offered, code sent", ["totp", "email"], ok({}), undefined, "two-factor"],
    ["email not offered", ["totp"], ok({}), "ticket_expired", "two-factor"],
    ["ticket expired at the service", ["email"], err(401, "ticket_expired"), "ticket_expired", "signed-out"],
  ])("e-mail code: %s", async (_name, methods, answer, error, state) => {
    const h = harness();
    const session = await pending(h, methods);
    h.service.answer(routes.emailCode, answer);
    const result = await session.sendLoginEmailCode();
    expect(result.error).toBe(error);
    expect(result.status.state).toBe(state);
  });

  it("is dropped by a lock, together with the derived key", async () => {
    const h = harness();
    const session = await pending(h, ["totp"]);
    expect(session.lock().state).toBe("signed-out");
    expect((await session.secondFactor({ code: "123456", replaceDevice: false })).error).toBe("ticket_expired");
  });
});

describe("unlock", () => {
  it.each([
    ["signed out", async (h: Harness) => started(h), "signed_out", "signed-out"],
    ["already unlocked", async (h: Harness) => unlocked(h), undefined, "unlocked"],
  ])("when %s makes no call", async (_name, make, error, state) => {
    const h = harness();
    const session = await make(h);
    const before = h.service.requests.length;
    const result = await session.unlock(password);
    expect(result.error).toBe(error);
    expect(result.status.state).toBe(state);
    expect(h.service.requests.length).toBe(before);
  });

  it("opens the vault with the right password: the items travel beside the vault key and while the key derives, the vault-key record is read again after it", async () => {
    let sentBeforeDerived: string[] = [];
    const h = harness({
      deriveKeys: async (...args) => {
        const keys = await fastDeriveKeys(...args);
        sentBeforeDerived = h.service.routes();
        return keys;
      },
    });
    const session = await locked(h);
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
      .answer(routes.items, listing());
    const result = await session.unlock(password);
    expect(result).toEqual({ status: expect.objectContaining({ state: "unlocked" }) });
    expect(sentBeforeDerived).toEqual([routes.items, routes.vaultKey]);
    expect(h.service.routes()).toEqual([routes.items, routes.vaultKey, routes.vaultKey]);
  });

  // The items travel beside the vault-key record, and are dropped unread when the key does not open.
  it.each([
    ["a wrong password", "wrong_password"],
    ["no connection and no offline copy", "network"],
    ["a failing service", "error"],
  ] as const)("stays locked with %s, keeping nothing", async (_name, error) => {
    const h = harness();
    const session = await locked(h);
    const record = ok(account.vaultKeyRecord);
    if (error === "wrong_password") h.service.answer(routes.vaultKey, record, record);
    else h.service.answer(routes.vaultKey, error === "network" ? { fail: true } : err(500, "boom"));
    h.service.answer(routes.items, error === "network" ? { fail: true } : listing());
    const result = await session.unlock(error === "wrong_password" ? "not the password" : password);
    expect(result).toMatchObject({ error, status: { state: "locked" } });
    expect(h.service.count(routes.items)).toBe(1);
    expect(await session.items()).toEqual([]);
  });

  it("is cancelled by a lock while the service is slow: no change, nothing stored", async () => {
    const h = harness();
    const session = await locked(h);
    const slow = held();
    h.service.answer(routes.vaultKey, slow).answer(routes.items, listing());
    const unlocking = session.unlock(password);
    await slow.arrived;
    expect(session.lock().state).toBe("locked");
    slow.release(ok(account.vaultKeyRecord));
    const result = await unlocking;
    expect(result).toEqual({ status: expect.objectContaining({ state: "locked" }) });
    expect(h.service.routes()).toEqual([routes.items, routes.vaultKey]);
    expect(await session.items()).toEqual([]);
  });

  it("is cancelled by a lock during the key derivation", async () => {
    let session!: VaultSession;
    const h = harness({
      deriveKeys: async (...args) => {
        session.lock();
        return fastDeriveKeys(...args);
      },
    });
    session = await locked(h);
    h.service.answer(routes.vaultKey, ok(account.vaultKeyRecord)).answer(routes.items, listing());
    const result = await session.unlock(password);
    expect(result.error).toBeUndefined();
    expect(result.status.state).toBe("locked");
    // The listing that travelled meanwhile is not opened.
    expect(h.service.routes()).toEqual([routes.items, routes.vaultKey]);
    expect(await session.items()).toEqual([]);
  });

  it("refuses a second unlock while one runs with 'busy', changing nothing", async () => {
    const h = harness();
    const session = await locked(h);
    const slow = held();
    h.service.answer(routes.vaultKey, slow, ok(account.vaultKeyRecord)).answer(routes.items, listing());
    const first = session.unlock(password);
    await slow.arrived;
    const second = await session.unlock(password);
    expect(second).toMatchObject({ error: "busy", status: { state: "locked" } });
    slow.release(ok(account.vaultKeyRecord));
    expect((await first).status.state).toBe("unlocked");
    expect(h.service.count(routes.vaultKey)).toBe(2);
  });
});

describe("idle lock", () => {
  it("locks at the first check at or after 900 s, and a touch does not revive it", async () => {
    const h = harness();
    const session = await unlocked(h);
    const opened = h.clock.now;
    h.clock.now = opened + 600_000;
    session.touch();
    const deadline = h.clock.now + 900_000;
    expect(session.idleCheck(deadline - 1).state).toBe("unlocked");
    h.clock.now = deadline + 10_000;
    // A status read alone never compares the deadline with the clock.
    expect(session.status().state).toBe("unlocked");
    expect(session.idleCheck(deadline).state).toBe("locked");
    expect(session.touch().state).toBe("locked");
    expect(await session.items()).toEqual([]);
  });

  it("locks on a touch once the deadline has passed, instead of moving it", async () => {
    for (const [late, state] of [
      [-1, "unlocked"],
      [0, "locked"],
      [3_600_000, "locked"],
    ] as const) {
      const h = harness();
      const session = await unlocked(h);
      const deadline = h.clock.now + 900_000;
      // The poll that should have locked came late (a window hidden in the tray); activity comes first.
      h.clock.now = deadline + late;
      expect(session.touch().state, `touch ${late} ms after the deadline`).toBe(state);
      expect(session.idleCheck(deadline + late + 1).state).toBe(state);
    }
  });
});

describe("forced sign-out", () => {
  function expectEverythingRemoved(h: Harness, status: { state: string; notice: string | null }) {
    expect(status).toMatchObject({ state: "signed-out", notice: "signed_out" });
    expect(h.store.session).toBeNull();
    expect(h.store.pin).toBeNull();
    expect(h.hello.blob).toBeNull();
    expect(h.cache.cleared).toBeGreaterThan(0);
  }

  /** Sign-in itself removes any authenticator record, so one is stored afterwards. */
  async function unlockedWithRecords(h: Harness) {
    h.store.pin = pinRecord();
    const session = await unlocked(h);
    h.hello.blob = { deviceId, iv: new Uint8Array(12), ciphertext: new Uint8Array(32), tag: new Uint8Array(16) };
    return session;
  }

  it.each([
    ["a save", "PUT", (session: VaultSession, id: string) => session.saveItem(id, { name: "Edited" }, 1)],
    ["a deletion", "DELETE", (session: VaultSession, id: string) => session.deleteItem(id, 1)],
  ] as const)("follows an unauthorised answer to %s", async (_name, method, run) => {
    const h = harness();
    const record = await sealedRecord(account.vaultKey, { name: "Old" });
    h.store.pin = pinRecord();
    const session = await unlocked(h, [record]);
    h.hello.blob = { deviceId, iv: new Uint8Array(12), ciphertext: new Uint8Array(32), tag: new Uint8Array(16) };
    h.service.answer(`${method} /api/vault/items/${record.id}`, unauthorized);
    expect(await run(session, record.id)).toEqual({ ok: false, error: "signed_out" });
    expectEverythingRemoved(h, session.status());
  });

  it("follows an unauthorised answer to a synchronisation", async () => {
    const h = harness();
    const session = await unlockedWithRecords(h);
    h.service.answer(routes.sync, unauthorized);
    const result = await session.sync(true);
    expect(result.error).toBe("signed_out");
    expectEverythingRemoved(h, result.status);
  });

  it("follows an unauthorised answer to an account call, which keeps the service's code", async () => {
    const h = harness();
    const session = await locked(h);
    h.service.answer("GET /api/account/recovery", unauthorized);
    expect(await session.account("/api/account/recovery")).toEqual({ ok: false, status: 401, code: "unauthorized" });
    expect(session.status()).toMatchObject({ state: "signed-out", notice: "signed_out" });
  });

  it("is not caused by background loads", async () => {
    const h = harness();
    h.service.byDefault(routes.folders, unauthorized).byDefault(routes.autoSave, unauthorized);
    const session = await unlocked(h);
    expect(session.status().state).toBe("unlocked");
  });
});

describe("sign-out", () => {
  it("keeps the PIN record, switches the authenticator off, logs out and reports no notice", async () => {
    const h = harness();
    h.store.pin = pinRecord();
    const session = await unlocked(h);
    h.hello.blob = { deviceId, iv: new Uint8Array(12), ciphertext: new Uint8Array(32), tag: new Uint8Array(16) };
    h.service.answer(routes.logout, ok({}));
    const status = await session.signOut();
    expect(status).toEqual({ state: "signed-out", email: null, deviceId: null, methods: [], notice: null, pin: false });
    expect(h.store.session).toBeNull();
    expect(h.store.pin).not.toBeNull();
    expect(h.hello.blob).toBeNull();
    expect(h.hello.disabledWith).toEqual([token]);
    expect(h.service.requests.at(-1)).toMatchObject({ route: routes.logout, authorization: `Bearer ${token}` });
  });

  it("during a synchronisation turns its late answer into a no-op", async () => {
    const h = harness();
    const session = await unlocked(h);
    const slow = held();
    h.service.answer(routes.sync, slow).answer(routes.logout, ok({}));
    const syncing = session.sync(true);
    await slow.arrived;
    await session.signOut();
    slow.release(
      ok({ changes: [await sealedRecord(account.vaultKey, { name: "Late" })], revision: 9, more: false, reset: false }),
    );
    const result = await syncing;
    expect(result).toEqual({ status: expect.objectContaining({ state: "signed-out", notice: null }) });
    expect(await session.items()).toEqual([]);
  });

  it("lets a later sign-in offer the PIN as second step for the same device", async () => {
    const h = harness();
    h.store.pin = pinRecord();
    const session = await unlocked(h);
    h.service.answer(routes.logout, ok({}));
    await session.signOut();
    h.service
      .answer(routes.prelogin, ok(account.prelogin))
      .answer(routes.login, err(401, "two_factor_required", { ticket: "t", methods: ["totp", "pin"] }));
    const result = await session.signIn({ email, password, deviceId, replaceDevice: false });
    expect(result.status.methods).toEqual(["pin", "totp"]);
  });
});

describe("sign-up and account", () => {
  it.each([
    ["accepted", ok({}), undefined],
    ["an address in use is not told apart", err(409, "email_taken"), "error"],
    ["rate limited", err(429, "rate_limited"), "rate_limited"],
  ])("sign-up %s", async (_name, answer, error) => {
    const h = harness();
    const session = await started(h);
    h.service.answer(routes.signup, answer);
    const body = {
      email,
      locale: "en" as const,
      authHash: "AA==",
      kdfSalt: "AA==",
      kdfParams: account.prelogin.kdfParams,
      wrappedVaultKey: "AA==",
      wrapIv: "AA==",
      wrapTag: "AA==",
    };
    const result = await session.signUp(body);
    expect(result.error).toBe(error);
    expect(result.status.state).toBe("signed-out");
  });

  it("account calls need a signed-in device and carry its token", async () => {
    const h = harness();
    const signedOut = await started(h);
    expect(await signedOut.account("/api/account/recovery")).toEqual({ ok: false, status: 401, code: "signed_out" });
    expect(h.service.requests).toEqual([]);
    const session = await locked(h);
    h.service.answer("GET /api/account/recovery", ok({ hasRecoveryKey: false }));
    expect(await session.account("/api/account/recovery")).toEqual({ ok: true, data: { hasRecoveryKey: false } });
    expect(h.service.requests.at(-1)?.authorization).toBe(`Bearer ${token}`);
  });
});

describe("shared-collection and offline-copy steps", () => {
  function recordingSteps(h: Harness, calls: string[]): SessionSteps {
    const note = (name: string): void => void calls.push(name);
    return {
      shared: {
        // Ends a task later, noting what was sent meanwhile.
        load: async () => {
          await new Promise((resolve) => setTimeout(resolve, 0));
          note(`shared.load ended after ${String(h.service.requests.at(-1)?.route)}`);
        },
        save: async () => ({ ok: false, error: "error" }),
        remove: async () => ({ ok: false, error: "error" }),
      },
      offline: {
        write: async () => note(`offline.write after ${h.service.requests.at(-1)?.route}`),
        unlock: async () => (note("offline.unlock"), { error: "network" }),
        fallback: async () => (note("offline.fallback"), null),
      },
    };
  }

  it("complete the open vault and each synchronisation: shared view beside the folders, then the copy", async () => {
    const h = harness();
    const calls: string[] = [];
    h.store.session = { token, email, deviceId };
    const session = createVaultSession(h.deps, recordingSteps(h, calls));
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
      .answer(routes.items, listing());
    await session.unlock(password);
    h.service.answer(routes.sync, ok({ changes: [], revision: 5, more: false, reset: false }));
    await session.sync(true);
    expect(calls).toEqual([
      `shared.load ended after ${routes.folders}`,
      `offline.write after ${routes.folders}`,
      `shared.load ended after ${routes.folders}`,
      `offline.write after ${routes.folders}`,
    ]);
    expect(h.service.routes([routes.autoSave])).toEqual([
      routes.items,
      routes.vaultKey,
      routes.vaultKey,
      routes.folders,
      routes.sync,
      routes.folders,
    ]);
  });

  it.each([
    ["the vault-key fetch at unlock", "offline.unlock"],
    ["the item fetch once the key is known", "offline.fallback"],
  ])("take over when %s finds no connection", async (_name, step) => {
    const h = harness();
    const calls: string[] = [];
    h.store.session = { token, email, deviceId };
    const session = createVaultSession(h.deps, recordingSteps(h, calls));
    if (step === "offline.unlock") h.service.answer(routes.vaultKey, { fail: true });
    else
      h.service
        .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
        .answer(routes.items, { fail: true });
    const result = await session.unlock(password);
    expect(calls).toEqual([step]);
    expect(result).toMatchObject({ error: "network", status: { state: "locked" } });
  });
});

describe("what a lock leaves", () => {
  it("keeps nothing but the public fields: no vault key, records or collection keys", async () => {
    const h = harness();
    let core: SessionCore | null = null;
    const offline = defaultSteps.offline;
    if (offline === undefined) throw new Error("no offline steps");
    const steps: SessionSteps = {
      ...defaultSteps,
      offline: { ...offline, write: async (seen, vault) => ((core = seen), offline.write(seen, vault)) },
    };
    h.store.session = { token, email, deviceId };
    const session = createVaultSession(h.deps, steps);
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
      .answer(routes.items, listing([await sealedRecord(account.vaultKey, { name: "Bank" })]));
    expect((await session.unlock(password)).status.state).toBe("unlocked");
    session.lock();
    const state = (core as SessionCore | null)?.state;
    expect(state).toEqual({ kind: "locked", email, token, deviceId, hasPin: false, hasHello: false });
  });

  it.each([
    ["a lock", (session: VaultSession) => void session.lock(), "locked"],
    ["a sign-out", (session: VaultSession) => void session.signOut(), "signed-out"],
  ])("%s while the unlock fetches the items leaves the vault closed", async (_name, interrupt, state) => {
    const h = harness();
    h.service.byDefault(routes.logout, ok({}));
    const session = await locked(h);
    const slow = held();
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
      .answer(routes.items, slow);
    const unlocking = session.unlock(password);
    await slow.arrived;
    interrupt(session);
    slow.release(listing([await sealedRecord(account.vaultKey, { name: "Bank" })]));
    expect((await unlocking).status.state).toBe(state);
    expect(session.status().state).toBe(state);
    expect(await session.items()).toEqual([]);
  });
});

describe("randomness", () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it("comes from crypto.getRandomValues alone, never from Math.random", async () => {
    const mathRandom = vi.spyOn(Math, "random");
    // Every random byte reads 0x42 once the source is fixed: whatever differs came from elsewhere.
    vi.spyOn(crypto, "getRandomValues").mockImplementation(<T extends ArrayBufferView | null>(array: T): T => {
      if (array !== null) new Uint8Array(array.buffer, array.byteOffset, array.byteLength).fill(0x42);
      return array;
    });
    const fixed = (size: number): string => "42".repeat(size);
    const hex = (bytes: Uint8Array): string => Buffer.from(bytes).toString("hex");
    const h = harness({ pin: fastPin });
    const session = await unlocked(h);
    h.service
      .answer(routes.vaultKey, ok(account.vaultKeyRecord))
      .answer(routes.pinSetup, ok({ serverShare: "A".repeat(43) + "=" }));
    expect((await session.setupPin(password, "1234")).error).toBeUndefined();
    const sealed = await h.deps.sealItem(account.vaultKey, h.deps.newItemId(), { name: "Bank" });
    expect([
      hex(h.store.pin?.pinSalt ?? new Uint8Array()),
      hex(h.store.pin?.iv ?? new Uint8Array()),
      hex(sealed.iv),
      hex(sealed.nameIv),
      h.deps.newItemId(),
      hex(generateKdfSalt()),
      hex(generateRecoveryKey()),
    ]).toEqual([
      fixed(16),
      fixed(12),
      fixed(12),
      fixed(12),
      "42424242-4242-4242-8242-424242424242",
      fixed(16),
      fixed(32),
    ]);
    expect(mathRandom).not.toHaveBeenCalled();
  });
});
