import { describe, expect, it } from "vitest";
import { hostHarness, type HostHarness } from "../test-support/host-fake";
import type { ScriptedAnswer } from "../test-support/scripted-http";
import { ok, password, routes, testAccount, unauthorized } from "../test-support/test-service";
import { signedInSession } from "../test-support/sessions";

// Made once for the file: its key derivation is the slow part of every test here.
const account = await testAccount();

const unlocked = (h: HostHarness) => signedInSession(h, account);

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
