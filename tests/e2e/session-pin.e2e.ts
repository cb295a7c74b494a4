// PIN set-up and unlock against the reference service: the right PIN, five wrong ones, and the PIN
// as the second sign-in step after a sign-out.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { confirmTotp, startTotpSetup } from "../../frontend/api/account";
import type { VaultSession } from "../../frontend/session/index";
import { MemoryStore } from "../../frontend/test-support/test-service";
import { totp } from "./support/accounts";
import { otherDevice } from "./support/fresh-account";
import { type RunningService, startService } from "./support/service";

const email = `pin-${Date.now()}@example.test`;
const password = "correct horse battery staple";

let service: RunningService;
const store = new MemoryStore();
let session: VaultSession;

beforeAll(async () => {
  service = await startService();
  session = await otherDevice(service, { email, password }, [], { store });
});

afterAll(async () => {
  await service?.stop();
});

describe("PIN unlock against the reference service", () => {
  it("sets up a PIN with the master password and unlocks with it", async () => {
    expect((await session.setupPin("not the password", "2468")).error).toBe("wrong_password");
    const setUp = await session.setupPin(password, "2468");
    expect(setUp).toEqual({ status: expect.objectContaining({ state: "unlocked", pin: true }) });
    expect(store.pin?.deviceId).toBe(setUp.status.deviceId);
    session.lock();
    expect(await session.unlockWithPin("2468")).toEqual({
      status: expect.objectContaining({ state: "unlocked", pin: true }),
    });
  });

  it("takes the PIN as the second sign-in step after a sign-out", async () => {
    const setup = await startTotpSetup(session);
    if (!setup.ok) throw new Error(`TOTP set-up refused: ${setup.code}`);
    expect((await confirmTotp(session, totp(setup.data.secret, Math.floor(Date.now() / 30_000)))).ok).toBe(true);
    const deviceId = session.status().deviceId ?? undefined;
    await session.signOut();
    expect(store.pin).not.toBeNull();
    const first = await session.signIn({ email, password, deviceId, replaceDevice: false });
    expect(first.status).toMatchObject({ state: "two-factor", methods: ["pin", "totp", "backup"] });
    const second = await session.secondFactor({ pin: "2468", replaceDevice: false });
    expect(second.status).toMatchObject({ state: "unlocked", deviceId, pin: true });
  });

  it("turns the PIN off after five wrong ones", async () => {
    session.lock();
    const answers: Array<[string | undefined, number | undefined]> = [];
    for (let attempt = 0; attempt < 5; attempt++) {
      const result = await session.unlockWithPin("1357");
      answers.push([result.error, result.attemptsLeft]);
    }
    expect(answers.slice(0, 4)).toEqual([
      ["invalid_pin", 4],
      ["invalid_pin", 3],
      ["invalid_pin", 2],
      ["invalid_pin", 1],
    ]);
    expect(answers[4]?.[0]).toBe("pin_locked");
    expect(session.status()).toMatchObject({ state: "locked", pin: false });
    expect(store.pin).toBeNull();
    expect((await session.unlockWithPin("2468")).error).toBe("pin_locked");
    expect((await session.unlock(password)).status.state).toBe("unlocked");
  });
});
