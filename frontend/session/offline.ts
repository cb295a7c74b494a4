// The offline copy on the session's side: writing it, and opening the vault read-only from it
// when the service cannot be reached.
import type * as s from "../api/schemas";
import type { DataKey, WrapKey } from "../crypto/keys";
import type { WrappedVaultKey } from "../crypto/vault-key";
import type { OfflineCopySteps, SessionCore } from "./core";
import { done, failed, type Outcome } from "./outcome";
import type { LockedState, PublicFields, UnlockedState } from "./state";
import type { OfflineCopy } from "./types";

export function wrappedKeyOf(core: SessionCore, record: s.VaultKeyRecord): WrappedVaultKey {
  const { base64ToBytes } = core.deps;
  return {
    wrappedVaultKey: base64ToBytes(record.wrappedVaultKey),
    wrapIv: base64ToBytes(record.wrapIv),
    wrapTag: base64ToBytes(record.wrapTag),
  };
}

/** The write step. Its failures escape to `core.writeOfflineCopy`, which drops them. */
async function write(core: SessionCore, vault: UnlockedState): Promise<void> {
  const cache = core.deps.cache;
  if (cache === undefined || !core.isCurrent(vault) || vault.offline) return;
  let meta = vault.meta;
  if (meta === null) {
    // Opened with the PIN or the authenticator: the copy needs the wrapped key the password opens.
    const answer = await core.deps.api.vaultKey(vault.token);
    if (!answer.ok || !core.isCurrent(vault)) return;
    meta = answer.data;
    core.apply({ kind: "vault", vault, change: { meta } });
  }
  await cache.save({
    deviceId: vault.deviceId,
    email: vault.email,
    revision: vault.revision,
    vaultKey: meta,
    items: Array.from(vault.records.values()),
    folders: vault.folders,
  });
}

/** A copy of this account on this device, or null; a failing read counts as no copy. */
async function matchingCopy(core: SessionCore, fields: PublicFields): Promise<OfflineCopy | null> {
  const cache = core.deps.cache;
  if (cache === undefined) return null;
  const copy = await cache.load().catch(() => null);
  return copy !== null && copy.deviceId === fields.deviceId && copy.email === fields.email ? copy : null;
}

function enterOffline(core: SessionCore, fields: PublicFields, vaultKey: DataKey, copy: OfflineCopy): void {
  const records = new Map(copy.items.map((record) => [record.id, record]));
  const contents = {
    records,
    revision: copy.revision,
    syncedAt: 0,
    meta: copy.vaultKey,
    offline: true,
    folders: copy.folders,
  };
  core.apply({ kind: "unlocked", fields, vaultKey, contents });
}

async function unlock(core: SessionCore, locked: LockedState, password: string, generation: number): Promise<Outcome> {
  const copy = await matchingCopy(core, locked);
  if (core.generation !== generation) return done;
  if (copy === null) return failed("network");
  const { deps } = core;
  let encKey: WrapKey;
  let wrapped: WrappedVaultKey;
  try {
    const keys = await deps.deriveKeys(password, deps.base64ToBytes(copy.vaultKey.kdfSalt), copy.vaultKey.kdfParams);
    keys.authHash.fill(0);
    encKey = keys.encKey;
    wrapped = wrappedKeyOf(core, copy.vaultKey);
  } catch {
    return failed("error");
  }
  if (core.generation !== generation) return done;
  let vaultKey: DataKey;
  try {
    vaultKey = await deps.unwrapVaultKey(encKey, wrapped);
  } catch {
    return core.generation !== generation ? done : failed("wrong_password");
  }
  if (core.generation !== generation) return done;
  enterOffline(core, locked, vaultKey, copy);
  return done;
}

async function fallback(
  core: SessionCore,
  fields: PublicFields,
  vaultKey: DataKey,
  generation: number,
): Promise<Outcome | null> {
  const copy = await matchingCopy(core, fields);
  if (core.generation !== generation) return done;
  if (copy === null) return null;
  enterOffline(core, fields, vaultKey, copy);
  return done;
}

export const offlineCopySteps: OfflineCopySteps = { write, unlock, fallback };
