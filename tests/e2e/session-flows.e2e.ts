// Whole session flows against the reference service over HTTP: two devices of one account.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { confirmTotp, startTotpSetup } from "../../frontend/api/account";
import { ApiClient } from "../../frontend/api/client";
import { browserHttp } from "../../frontend/api/http";
import { createRecoveryKey, submitSignUp, type VaultSession } from "../../frontend/session/index";
import { saveRecoveryKey } from "../../frontend/api/account";
import { MemoryStore } from "../../frontend/test-support/test-service";
import { nodeSession, totp } from "./support/accounts";
import { type RunningService, startService } from "./support/service";

const email = `flow-${Date.now()}@example.test`;
const password = "correct horse battery staple";

let service: RunningService;

function device(store = new MemoryStore()): { session: VaultSession; store: MemoryStore } {
  const session = nodeSession({ api: new ApiClient(service.origin, browserHttp()), store });
  return { session, store };
}

const currentStep = (): number => Math.floor(Date.now() / 30_000);

beforeAll(async () => {
  service = await startService();
});

afterAll(async () => {
  await service?.stop();
});

describe("session flows against the reference service", () => {
  const a = { ...({} as ReturnType<typeof device>) };
  const b = { ...({} as ReturnType<typeof device>) };
  let itemId = "";
  let deviceA = "";

  it("signs up, is refused until the address is confirmed through the outbox, then signs in", async () => {
    Object.assign(a, device());
    await a.session.ready();
    const signUp = await submitSignUp(a.session, ` ${email} `, password, "en");
    expect(signUp.error).toBeUndefined();
    const early = await a.session.signIn({ email, password, replaceDevice: false });
    expect(early).toMatchObject({ error: "email_unverified", status: { state: "signed-out" } });
    await service.confirm(email);
    const wrong = await a.session.signIn({ email, password: "not it", replaceDevice: false });
    expect(wrong.error).toBe("invalid_credentials");
    const signedIn = await a.session.signIn({ email, password, replaceDevice: false });
    expect(signedIn.error).toBeUndefined();
    expect(signedIn.status).toMatchObject({ state: "unlocked", email });
    deviceA = signedIn.status.deviceId ?? "";
    expect(a.store.session?.token).toMatch(/^nvd_/);
    expect(await a.session.items()).toEqual([]);
  });

  it("saves from two sessions and merges a conflict back", async () => {
    Object.assign(b, device());
    await b.session.ready();
    expect((await b.session.signIn({ email, password, replaceDevice: false })).status.state).toBe("unlocked");

    const saved = await a.session.saveItem(null, { name: "Mail", username: "me", kind: "login" }, 0);
    expect(saved.ok).toBe(true);
    if (!saved.ok) return;
    itemId = saved.id;
    expect((await b.session.sync(true)).error).toBeUndefined();
    const seen = await b.session.item(itemId);
    expect(seen).toMatchObject({ data: { name: "Mail" }, version: 1 });

    expect(await a.session.saveItem(itemId, { name: "Mail", username: "me@a" }, 1)).toEqual({ ok: true, id: itemId });
    const clash = await b.session.saveItem(itemId, { name: "Mail", username: "me", url: "https://mail.test" }, 1);
    expect(clash).toMatchObject({
      ok: false,
      error: "version_conflict",
      theirs: { data: { username: "me@a" }, version: 2 },
    });
    if (clash.ok || !clash.theirs) return;
    const merged = { ...clash.theirs.data, url: "https://mail.test" };
    expect(await b.session.saveItem(itemId, merged, clash.theirs.version)).toEqual({ ok: true, id: itemId });

    await a.session.sync(true);
    expect(await a.session.item(itemId)).toMatchObject({
      data: { username: "me@a", url: "https://mail.test" },
      version: 3,
    });
    expect((await a.session.items()).map((row) => [row.name, row.subtitle, row.url])).toEqual([
      ["Mail", "me@a", "https://mail.test"],
    ]);
  });

  it("shows a deletion to the other session's synchronisation", async () => {
    expect(await b.session.deleteItem(itemId, 3)).toEqual({ ok: true, id: itemId });
    expect(await a.session.item(itemId)).not.toBeNull();
    await a.session.sync(true);
    expect(await a.session.item(itemId)).toBeNull();
    expect(await a.session.items()).toEqual([]);
  });

  it("makes a recovery key through the session, refusing a wrong password", async () => {
    expect(await createRecoveryKey(a.session, "not the password")).toEqual({ ok: false, code: "wrong_password" });
    const made = await createRecoveryKey(a.session, password);
    expect(made.ok).toBe(true);
    if (!made.ok) return;
    expect(made.data.formatted).toMatch(/^([0-9A-HJKMNP-TV-Z]{4}-){12}[0-9A-HJKMNP-TV-Z]{4}$/);
    expect(await saveRecoveryKey(a.session, made.data.body)).toEqual({ ok: true, data: { hasRecoveryKey: true } });
  });

  it("signs out and signs in again as the same device", async () => {
    const out = await a.session.signOut();
    expect(out).toMatchObject({ state: "signed-out", notice: null });
    expect(a.store.session).toBeNull();
    const again = await a.session.signIn({ email, password, deviceId: deviceA, replaceDevice: false });
    expect(again.status).toMatchObject({ state: "unlocked", deviceId: deviceA });
    // The old token no longer works; the new one does.
    expect((await a.session.sync(true)).status.state).toBe("unlocked");
  });

  it("takes a TOTP code as the second step once two-step verification is on", async () => {
    const setup = await startTotpSetup(a.session);
    expect(setup.ok).toBe(true);
    if (!setup.ok) return;
    const confirmedAt = currentStep();
    const confirmed = await confirmTotp(a.session, totp(setup.data.secret, confirmedAt));
    expect(confirmed.ok).toBe(true);

    await b.session.signOut();
    const first = await b.session.signIn({ email, password, replaceDevice: false });
    expect(first.status).toMatchObject({ state: "two-factor", methods: ["totp", "backup"] });
    const wrong = await b.session.secondFactor({ code: "000000", replaceDevice: false });
    expect(wrong).toMatchObject({ error: "invalid_second_factor", status: { state: "two-factor" } });
    // A code is accepted once; the next step's code is inside the service's allowed drift.
    const code = totp(setup.data.secret, Math.max(confirmedAt + 1, currentStep()));
    const second = await b.session.secondFactor({ code, replaceDevice: false });
    expect(second.error).toBeUndefined();
    expect(second.status).toMatchObject({ state: "unlocked", email });
  });

  it("locks, refuses a wrong password and unlocks again", async () => {
    expect(b.session.lock().state).toBe("locked");
    expect(await b.session.items()).toEqual([]);
    expect((await b.session.unlock("wrong password")).error).toBe("wrong_password");
    const unlocked = await b.session.unlock(password);
    expect(unlocked.status.state).toBe("unlocked");
  });
});
