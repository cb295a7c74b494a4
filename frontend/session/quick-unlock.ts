// PIN and authenticator unlock: setting them up from the open vault with the master password,
// opening a locked vault with them, and switching them off. Every secret byte buffer (PIN key,
// server share, signature) is zeroed once used, on every path.
import type { ApiFailure } from "../api/transport";
import type { DerivedKeys } from "../crypto/kdf";
import type { DataKey } from "../crypto/keys";
import type { WrappedVaultKey } from "../crypto/vault-key";
import { openVault } from "./auth";
import type { SessionCore } from "./core";
import { isUnauthorized, mapFailure } from "./errors";
import { wrappedKeyOf } from "./offline";
import { done, failed, type Outcome } from "./outcome";
import { hasAccount, type PublicFields } from "./state";
import type { Transition } from "./transition";

/** Encodes for the service and zeroes the bytes at once. */
function encodeOnce(core: SessionCore, bytes: Uint8Array): string {
  try {
    return core.deps.bytesToBase64(bytes);
  } finally {
    bytes.fill(0);
  }
}

/** Unauthorised signs out; anything else is mapped. */
function serviceFailure(core: SessionCore, token: string, answer: ApiFailure): Promise<Outcome> | Outcome {
  return isUnauthorized(answer) ? core.forcedSignOut(token) : failed(mapFailure(answer));
}

function setupNotAllowed(core: SessionCore): Outcome {
  return failed(core.state.kind === "locked" ? "error" : "signed_out");
}

async function helloOffLocally(core: SessionCore): Promise<void> {
  await core.deps.hello?.deleteBlob().catch(() => undefined);
  core.apply({ kind: "device", hasHello: false });
}

/**
 * The tail both quick unlocks share: decode the service's share, unwrap the vault key with it
 * (zeroing the share either way) and open the vault. What a failed unwrap means differs between
 * them, so each says it in `unwrapFailed`.
 */
async function openWithServerShare(
  core: SessionCore,
  fields: PublicFields,
  generation: number,
  serverShare: string,
  unwrap: (share: Uint8Array) => Promise<DataKey>,
  unwrapFailed: () => Promise<Outcome> | Outcome,
): Promise<Outcome> {
  let vaultKey: DataKey;
  let share: Uint8Array | null = null;
  try {
    share = core.deps.base64ToBytes(serverShare);
    vaultKey = await unwrap(share);
  } catch {
    return await unwrapFailed();
  } finally {
    share?.fill(0);
  }
  if (core.generation !== generation) return done;
  return openVault(core, fields, vaultKey, null, generation);
}

/** The master password's keys and its hash for the service, with the vault key record they open. */
async function masterKeys(
  core: SessionCore,
  token: string,
  password: string,
): Promise<
  | { readonly ok: false; readonly failure: Outcome }
  | { readonly ok: true; readonly keys: DerivedKeys; readonly authHash: string; readonly wrapped: WrappedVaultKey }
> {
  const { deps } = core;
  const record = await deps.api.vaultKey(token);
  if (!record.ok) return { ok: false, failure: await serviceFailure(core, token, record) };
  const keys = await deps.deriveKeys(password, deps.base64ToBytes(record.data.kdfSalt), record.data.kdfParams);
  return { ok: true, keys, authHash: encodeOnce(core, keys.authHash), wrapped: wrappedKeyOf(core, record.data) };
}

/**
 * The tail both setups share once the service has agreed: decode its share, wrap the vault key with it and keep
 * the record on this device (zeroing the share either way), then mark the device. A record that cannot be kept
 * leaves the service holding a share no record here can use: `takeBack` withdraws it.
 */
async function keepWithServerShare(
  core: SessionCore,
  serverShare: string,
  keep: (share: Uint8Array) => Promise<void>,
  takeBack: () => Promise<unknown>,
  kept: Transition,
): Promise<Outcome> {
  let share: Uint8Array | null = null;
  try {
    share = core.deps.base64ToBytes(serverShare);
    await keep(share);
  } catch {
    await takeBack().catch(() => undefined);
    return failed("error");
  } finally {
    share?.fill(0);
  }
  core.apply(kept);
  return done;
}

export async function setupPin(core: SessionCore, password: string, pin: string): Promise<Outcome> {
  core.computeStatus();
  const state = core.state;
  if (state.kind !== "unlocked") return setupNotAllowed(core);
  // No generation check from here: a lock meanwhile does not stop the setup.
  const { token, deviceId } = state;
  const { deps } = core;
  const master = await masterKeys(core, token, password);
  if (!master.ok) return master.failure;
  const { keys, authHash, wrapped } = master;
  const pinSalt = deps.pin.generatePinSalt();
  let pinKey: Uint8Array;
  try {
    pinKey = await deps.pin.derivePinKey(pin, pinSalt);
  } catch {
    return failed("error");
  }
  try {
    const pinAuth = encodeOnce(core, await deps.pin.derivePinAuth(pinKey));
    const body = { authHash, pinAuth };
    let answer = await deps.api.pinSetup(token, body);
    if (!answer.ok && answer.code === "pin_exists") {
      await deps.api.pinDisable(token);
      answer = await deps.api.pinSetup(token, body);
    }
    if (!answer.ok) return await serviceFailure(core, token, answer);
    return await keepWithServerShare(
      core,
      answer.data.serverShare,
      async (share) => {
        const wrapKey = await deps.pin.derivePinWrapKey(pinKey, share);
        await deps.store.savePin(await deps.pin.wrapVaultKeyForPin(keys.encKey, wrapped, wrapKey, deviceId, pinSalt));
      },
      () => deps.api.pinDisable(token),
      { kind: "device", deviceId, hasPin: true },
    );
  } finally {
    pinKey.fill(0);
  }
}

export async function unlockWithPin(core: SessionCore, pin: string): Promise<Outcome> {
  core.computeStatus();
  const state = core.state;
  if (state.kind === "unlocked") return done;
  if (state.kind !== "locked") return failed("signed_out");
  const generation = core.generation;
  const { deps } = core;
  const record = await deps.store.loadPin(state.deviceId);
  if (core.generation !== generation) return done;
  if (record === null) {
    core.apply({ kind: "device", deviceId: state.deviceId, hasPin: false });
    return failed("pin_locked");
  }
  const pinKey = await deps.pin.derivePinKey(pin, record.pinSalt);
  try {
    const pinAuth = encodeOnce(core, await deps.pin.derivePinAuth(pinKey));
    if (core.generation !== generation) return done;
    const answer = await deps.api.pinUnlock(state.token, pinAuth);
    if (core.generation !== generation) return done;
    if (!answer.ok) {
      if (isUnauthorized(answer)) return await core.forcedSignOut(state.token);
      const error = mapFailure(answer);
      if (error === "invalid_pin") return failed(error, answer.attemptsLeft);
      if (error === "pin_locked") {
        await deps.store.deletePin(state.deviceId);
        if (core.state.kind === "locked") core.apply({ kind: "device", hasPin: false });
      }
      return failed(error);
    }
    return await openWithServerShare(
      core,
      state,
      generation,
      answer.data.serverShare,
      async (share) => deps.pin.unwrapVaultKeyWithPin(await deps.pin.derivePinWrapKey(pinKey, share), record),
      // The PIN passed the service's check, so a record that does not open is damage, not a wrong PIN.
      () => failed("error"),
    );
  } finally {
    pinKey.fill(0);
  }
}

export async function disablePin(core: SessionCore): Promise<Outcome> {
  core.computeStatus();
  const state = core.state;
  if (!hasAccount(state)) return failed("signed_out");
  const answer = await core.deps.api.pinDisable(state.token);
  if (!answer.ok && isUnauthorized(answer)) return core.forcedSignOut(state.token);
  // Whatever the service said, this device forgets its PIN.
  await core.deps.store.deletePin(state.deviceId);
  core.apply({ kind: "device", hasPin: false });
  return answer.ok ? done : failed(mapFailure(answer));
}

export async function setupHello(core: SessionCore, password: string): Promise<Outcome> {
  const hello = core.deps.hello;
  if (hello === undefined) return failed("hello_unavailable");
  core.computeStatus();
  const state = core.state;
  if (state.kind !== "unlocked") return setupNotAllowed(core);
  if (!(await hello.available())) return failed("hello_unavailable");
  const { token, deviceId } = state;
  const { deps } = core;
  const master = await masterKeys(core, token, password);
  if (!master.ok) return master.failure;
  const { keys, authHash, wrapped } = master;
  try {
    // Checked here, before any prompt: the service would only refuse it after the prompts.
    await deps.unwrapVaultKey(keys.encKey, wrapped);
  } catch {
    return failed("wrong_password");
  }
  if (!(await hello.createKey())) return failed("hello_cancelled");
  const signature = await hello.sign(hello.challenge(deviceId));
  if (signature === null) return failed("hello_cancelled");
  try {
    const answer = await hello.setup(token, authHash);
    if (!answer.ok) return await serviceFailure(core, token, answer);
    return await keepWithServerShare(
      core,
      answer.data.serverShare,
      async (share) => {
        const wrapKey = await hello.deriveWrapKey(signature, share);
        await hello.saveBlob(await hello.wrap(keys.encKey, wrapped, wrapKey, deviceId));
      },
      () => hello.disable(token),
      { kind: "device", deviceId, hasHello: true },
    );
  } finally {
    signature.fill(0);
  }
}

export async function unlockWithHello(core: SessionCore): Promise<Outcome> {
  const hello = core.deps.hello;
  if (hello === undefined) return failed("hello_unavailable");
  core.computeStatus();
  const state = core.state;
  if (state.kind === "unlocked") return done;
  if (state.kind !== "locked") return failed("signed_out");
  const generation = core.generation;
  const record = await hello.loadBlob(state.deviceId).catch(() => null);
  if (core.generation !== generation) return done;
  if (record === null) {
    await helloOffLocally(core);
    return failed("hello_off");
  }
  const signature = await hello.sign(hello.challenge(state.deviceId));
  if (core.generation !== generation) {
    signature?.fill(0);
    return done;
  }
  // The record stays for the next try.
  if (signature === null) return failed("hello_cancelled");
  try {
    const answer = await hello.unlock(state.token);
    if (core.generation !== generation) return done;
    if (!answer.ok) {
      if (isUnauthorized(answer)) return await core.forcedSignOut(state.token);
      if (answer.status === 410) {
        await helloOffLocally(core);
        return failed("hello_off");
      }
      return failed(mapFailure(answer));
    }
    return await openWithServerShare(
      core,
      state,
      generation,
      answer.data.serverShare,
      async (share) => hello.unwrap(await hello.deriveWrapKey(signature, share), record),
      // The authenticator's key was replaced: its signatures no longer open this record.
      async () => {
        await hello.disable(state.token).catch(() => undefined);
        await helloOffLocally(core);
        return failed("hello_off");
      },
    );
  } finally {
    signature.fill(0);
  }
}

export async function disableHello(core: SessionCore): Promise<Outcome> {
  core.computeStatus();
  const state = core.state;
  if (!hasAccount(state)) return failed("signed_out");
  const hello = core.deps.hello;
  const answer = hello === undefined ? null : await hello.disable(state.token);
  if (answer !== null && !answer.ok && isUnauthorized(answer)) return core.forcedSignOut(state.token);
  await helloOffLocally(core);
  return answer === null || answer.ok ? done : failed(mapFailure(answer));
}
