// The vault session inside the program's page, built as the program's page builds it: host HTTP,
// the host's secure store, offline copy and authenticator, the page's own offline-copy setting.
// Bundled and injected by the tests; called as window.NuvrelSession.*.
import { isHost } from "../../../frontend/session/host";
import {
  browserStorage,
  buildVaultSession,
  offlineCopySetting,
  submitSignUp,
  type SessionResult,
  type SessionStatus,
  type VaultSession,
} from "../../../frontend/session/index";
import type { ItemPayload } from "../../../frontend/crypto/items";

let vault: VaultSession | null = null;

function current(): VaultSession {
  if (vault === null) throw new Error("no session started");
  return vault;
}

export async function start(): Promise<SessionStatus> {
  if (!isHost()) throw new Error("not inside the host");
  vault = buildVaultSession(offlineCopySetting(browserStorage()));
  await vault.ready();
  return vault.status();
}

export const signUp = (email: string, password: string): Promise<SessionResult> =>
  submitSignUp(current(), email, password, "en");
export const signIn = (email: string, password: string): Promise<SessionResult> =>
  current().signIn({ email, password, replaceDevice: false });
export const unlock = (password: string): Promise<SessionResult> => current().unlock(password);
export const lock = async (): Promise<SessionStatus> => current().lock();
export const setupHello = (password: string): Promise<SessionResult> => current().setupHello(password);
export const unlockWithHello = (): Promise<SessionResult> => current().unlockWithHello();
export const signOut = (): Promise<SessionStatus> => current().signOut();
export const saveItem = (payload: ItemPayload) => current().saveItem(null, payload, 0);
export const item = (id: string) => current().item(id);
