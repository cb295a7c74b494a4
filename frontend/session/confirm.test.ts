import { beforeAll, describe, expect, it } from "vitest";
import type * as s from "../api/schemas";
import { hostHarness, type HostHarness } from "../test-support/host-fake";
import type { ScriptedAnswer } from "../test-support/scripted-http";
import { createVaultSession } from "./session";
import {
  deviceId,
  email,
  ok,
  password,
  routes,
  type TestAccount,
  testAccount,
  token,
  unauthorized,
} from "../test-support/test-service";
import type { VaultSession } from "./types";

let account: TestAccount;
beforeAll(async () => {
  account = await testAccount();
});

async function unlocked(h: HostHarness): Promise<VaultSession> {
  h.service
    .answer(routes.prelogin, ok(account.prelogin))
    .answer(routes.login, ok({ token, deviceId }))
    .answer(routes.vaultKey, ok(account.vaultKeyRecord))
    .answer(routes.items, ok({ items: [] as s.ItemRecord[], revision: 5 }));
  const session = createVaultSession(h.deps);
  await session.ready();
  expect((await session.signIn({ email, password, deviceId, replaceDevice: false })).status.state).toBe("unlocked");
  return session;
}

describe("asking for the master password again", () => {
  it("accepts the password that opens the vault key and refuses any other, leaving the vault open", async () => {
    const rows: [string, string | undefined][] = [
      [password, undefined],
      ["not the password", "wrong_password"],
      [password.toUpperCase(), "wrong_password"],
    ];
    const h = hostHarness();
    const session = await unlocked(h);
    for (const [typed, error] of rows) {
      h.service.answer(routes.vaultKey, ok(account.vaultKeyRecord));
      const result = await session.confirmPassword(typed);
      expect(result.error, typed).toBe(error);
      expect(result.status.state).toBe("unlocked");
    }
  });

  it("passes on what the service says, and signs out when the session has ended", async () => {
    const rows: [string, ScriptedAnswer, string, string][] = [
      ["no connection", { fail: true }, "network", "unlocked"],
      ["session ended", unauthorized, "signed_out", "signed-out"],
    ];
    for (const [what, answer, error, state] of rows) {
      const h = hostHarness();
      const session = await unlocked(h);
      h.service.answer(routes.vaultKey, answer);
      const result = await session.confirmPassword(password);
      expect(result.error, what).toBe(error);
      expect(result.status.state, what).toBe(state);
    }
  });

  it("is refused while the vault is locked", async () => {
    const h = hostHarness();
    const session = await unlocked(h);
    session.lock();
    expect((await session.confirmPassword(password)).error).toBe("error");
  });
});
