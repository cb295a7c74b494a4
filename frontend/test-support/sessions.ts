// Sessions brought to a state through their public flows against the scripted service, for the tests
// that start from an open vault.
import { expect } from "vitest";
import type * as s from "../api/schemas";
import { createVaultSession } from "../session/session";
import { openItem } from "../crypto/items";
import type { VaultDeps, VaultSession } from "../session/types";
import { deviceId, email, ok, password, routes, token, type Harness, type TestAccount } from "./test-service";

/** The service's answer to the item listing. */
export const listing = (items: readonly s.ItemRecord[] = [], revision = 5) => ok({ items, revision });

/** Signed in and unlocked through the whole sign-in flow, on an empty store. */
export async function signedInSession(
  h: Harness,
  account: TestAccount,
  items: readonly s.ItemRecord[] = [],
  revision = 5,
): Promise<VaultSession> {
  h.service
    .answer(routes.prelogin, ok(account.prelogin))
    .answer(routes.login, ok({ token, deviceId }))
    .answer(routes.vaultKey, ok(account.vaultKeyRecord))
    .answer(routes.items, listing(items, revision));
  const session = createVaultSession(h.deps);
  await session.ready();
  const result = await session.signIn({ email, password, deviceId, replaceDevice: false });
  expect(result).toEqual({ status: expect.objectContaining({ state: "unlocked" }) });
  return session;
}

/** Restored "locked" from a stored session, then unlocked with the master password. */
export async function unlockedSession(
  h: Harness,
  account: TestAccount,
  items: readonly s.ItemRecord[] = [],
  revision = 5,
): Promise<VaultSession> {
  h.store.session = { token, email, deviceId };
  h.service
    .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
    .answer(routes.items, listing(items, revision));
  const session = createVaultSession(h.deps);
  expect((await session.unlock(password)).status.state).toBe("unlocked");
  return session;
}

/** An `openItem` that notes every record it opens and, once closed, waits until released. */
export function watchedOpen() {
  const opened: string[] = [];
  let gate: Promise<void> | null = null;
  let release: () => void = () => undefined;
  const open: VaultDeps["openItem"] = async (key, item) => {
    opened.push(item.id);
    if (gate !== null) await gate;
    return openItem(key, item);
  };
  return {
    opened,
    open,
    close() {
      gate = new Promise((resolve) => {
        release = resolve;
      });
    },
    release: () => {
      gate = null;
      release();
    },
  };
}
