// The master password asked again before something that lays the vault open (an export): checked the
// way unlock checks it, by unwrapping the vault key with the key it derives. Nothing is kept.
import type { SessionCore } from "./core";
import { isUnauthorized, mapFailure } from "./errors";
import { wrappedKeyOf } from "./offline";
import { done, failed, type Outcome } from "./outcome";

export async function confirmPassword(core: SessionCore, password: string): Promise<Outcome> {
  core.computeStatus();
  const state = core.state;
  if (state.kind !== "unlocked") return failed(state.kind === "locked" ? "error" : "signed_out");
  const { deps } = core;
  const { token } = state;
  const record = await deps.api.vaultKey(token);
  if (!record.ok) return isUnauthorized(record) ? core.forcedSignOut(token) : failed(mapFailure(record));
  let keys;
  try {
    keys = await deps.deriveKeys(password, deps.base64ToBytes(record.data.kdfSalt), record.data.kdfParams);
  } catch {
    return failed("wrong_password");
  }
  keys.authHash.fill(0);
  try {
    await deps.unwrapVaultKey(keys.encKey, wrappedKeyOf(core, record.data));
  } catch {
    return failed("wrong_password");
  }
  return done;
}
