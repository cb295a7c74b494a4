// Sign-in with its second step, opening the vault, unlock with the master password, sign-out.
import type { AccountRequest, SecondFactorBody, SignUpBody } from "../api/client";
import type { ApiResult } from "../api/transport";
import type * as s from "../api/schemas";
import type { WrapKey } from "../crypto/keys";
import type { DataKey } from "../crypto/keys";
import { type SessionCore, secondStepMs } from "./core";
import { isNetworkFailure, isUnauthorized, mapFailure } from "./errors";
import { done, failed, type Outcome } from "./outcome";
import { hasAccount, knownMethods, type LockedState, type PublicFields, type TwoFactorState } from "./state";
import type { SessionAccountResult } from "../api/account";
import type { SecondFactorRequest, SignInRequest } from "./types";

/** Reads the stored session once at creation; any failure leaves the session signed out. */
export async function restore(core: SessionCore): Promise<void> {
  try {
    const stored = await core.deps.store.loadSession();
    if (stored === null || core.state.kind !== "signed-out") return;
    const hasPin = (await core.deps.store.loadPin(stored.deviceId)) !== null;
    const hasHello = await helloRecordStored(core, stored.deviceId);
    // eslint-disable-next-line @typescript-eslint/no-unnecessary-condition -- the reads above may have let a sign-in run
    if (core.state.kind !== "signed-out") return;
    core.apply({ kind: "locked", fields: { ...stored, hasPin, hasHello } });
  } catch {
    // An unreadable store means no known account.
  }
}

async function helloRecordStored(core: SessionCore, deviceId: string): Promise<boolean> {
  const hello = core.deps.hello;
  if (hello === undefined) return false;
  try {
    return (await hello.loadBlob(deviceId)) !== null;
  } catch {
    return false;
  }
}

async function pinRecordStored(core: SessionCore, deviceId: string | undefined): Promise<boolean> {
  if (deviceId === undefined) return false;
  try {
    return (await core.deps.store.loadPin(deviceId)) !== null;
  } catch {
    return false;
  }
}

/** Encodes the derived hash for the service and zeroes the bytes at once. */
function encodeOnce(core: SessionCore, bytes: Uint8Array): string {
  try {
    return core.deps.bytesToBase64(bytes);
  } finally {
    bytes.fill(0);
  }
}

export async function signIn(core: SessionCore, request: SignInRequest): Promise<Outcome> {
  await core.wipe(true);
  core.apply({ kind: "notice-read" });
  const generation = core.generation;
  const { deps } = core;
  const prelogin = await deps.api.prelogin(request.email);
  if (core.generation !== generation) return done;
  if (!prelogin.ok) return failed(mapFailure(prelogin));
  let keys;
  try {
    keys = await deps.deriveKeys(request.password, deps.base64ToBytes(prelogin.data.kdfSalt), prelogin.data.kdfParams);
  } catch {
    return failed("error");
  }
  const authHash = encodeOnce(core, keys.authHash);
  if (core.generation !== generation) return done;
  const login = await deps.api.login({
    email: request.email,
    authHash,
    ...(request.deviceId !== undefined ? { deviceId: request.deviceId } : {}),
    deviceName: deps.deviceName(),
    replaceDevice: request.replaceDevice,
  });
  if (core.generation !== generation) return done;
  if (login.ok) return establish(core, request.email, keys.encKey, login.data, generation);
  if (login.code === "two_factor_required" && login.ticket !== undefined) {
    let methods = knownMethods(login.methods ?? []);
    if (methods.includes("pin") && !(await pinRecordStored(core, request.deviceId))) {
      methods = methods.filter((method) => method !== "pin");
    }
    if (core.generation !== generation) return done;
    if (methods.length === 0) return failed("error");
    const pending: TwoFactorState = {
      kind: "two-factor",
      email: request.email,
      ticket: login.ticket,
      methods,
      encKey: keys.encKey,
      expiresAt: deps.now() + secondStepMs,
      ...(request.deviceId !== undefined ? { deviceId: request.deviceId } : {}),
    };
    core.apply({ kind: "two-factor", state: pending });
    return done;
  }
  return failed(mapFailure(login));
}

type SecondStep = { code: string } | { backupCode: string } | { pinAuth: string } | { emailCode: string };

/** The PIN second step: `pinAuth` from the stored PIN record; null when there is no record. */
async function pinStep(core: SessionCore, state: TwoFactorState, pin: string): Promise<SecondStep | null> {
  const { deps } = core;
  const record = state.deviceId === undefined ? null : await deps.store.loadPin(state.deviceId);
  if (record === null) return null;
  const pinKey = await deps.pin.derivePinKey(pin, record.pinSalt);
  try {
    const pinAuth = await deps.pin.derivePinAuth(pinKey);
    return { pinAuth: encodeOnce(core, pinAuth) };
  } finally {
    pinKey.fill(0);
  }
}

function typedStep(request: SecondFactorRequest): SecondStep | null {
  if (request.code !== undefined) return { code: request.code };
  if (request.backupCode !== undefined) return { backupCode: request.backupCode };
  if (request.emailCode !== undefined) return { emailCode: request.emailCode };
  return null;
}

function dropPinMethod(core: SessionCore, state: TwoFactorState): void {
  core.apply({ kind: "methods", methods: state.methods.filter((method) => method !== "pin") });
}

export async function secondFactor(core: SessionCore, request: SecondFactorRequest): Promise<Outcome> {
  core.computeStatus();
  const state = core.state;
  if (state.kind !== "two-factor") return failed("ticket_expired");
  const generation = core.generation;
  let step: SecondStep | null;
  if (request.pin !== undefined) {
    step = await pinStep(core, state, request.pin);
    if (core.generation !== generation) return done;
    if (step === null) {
      dropPinMethod(core, state);
      return failed("pin_locked");
    }
  } else {
    step = typedStep(request);
    if (step === null) return failed("error");
  }
  const body: SecondFactorBody = { ticket: state.ticket, ...step, replaceDevice: request.replaceDevice };
  const answer = await core.deps.api.secondFactor(body);
  if (core.generation !== generation) return done;
  if (answer.ok) return establish(core, state.email, state.encKey, answer.data, generation);
  const error = mapFailure(answer);
  switch (error) {
    case "invalid_pin":
      return failed(error, answer.attemptsLeft);
    case "pin_locked":
      if (state.deviceId !== undefined) await core.deps.store.deletePin(state.deviceId);
      dropPinMethod(core, state);
      return failed(error);
    case "ticket_expired":
    case "account_suspended":
      await core.wipe(false);
      return failed(error);
    default:
      return failed(error);
  }
}

export async function sendLoginEmailCode(core: SessionCore): Promise<Outcome> {
  core.computeStatus();
  const state = core.state;
  if (state.kind !== "two-factor" || !state.methods.includes("email")) return failed("ticket_expired");
  const generation = core.generation;
  const answer = await core.deps.api.loginEmailCode(state.ticket);
  if (core.generation !== generation || answer.ok) return done;
  const error = mapFailure(answer);
  if (error === "ticket_expired") await core.wipe(false);
  return failed(error);
}

/** After `login` or the second step: store the session first, so a later failure leaves it locked. */
async function establish(
  core: SessionCore,
  email: string,
  encKey: WrapKey,
  granted: s.TokenRecord,
  generation: number,
): Promise<Outcome> {
  const { token, deviceId } = granted;
  await core.deps.store.saveSession({ token, email, deviceId });
  if (core.generation !== generation) return done;
  const hasPin = (await core.deps.store.loadPin(deviceId)) !== null;
  const hasHello = await helloRecordStored(core, deviceId);
  if (core.generation !== generation) return done;
  // From here the account is known: a lock or failure leaves it "locked", as the next start would.
  const fields: PublicFields = { email, token, deviceId, hasPin, hasHello };
  core.apply({ kind: "locked", fields });
  return openWithEncKey(core, fields, encKey, generation);
}

type Listing = Promise<ApiResult<s.ItemListing>>;

/**
 * The item listing asked for before the vault key is open: it needs only the token, so it travels
 * while the key derives or unwraps. Its answer is read where opening the vault reads it; a listing
 * left unread (a wrong password, a lock) is dropped.
 */
function earlyListing(core: SessionCore, token: string): Listing {
  const listing = core.deps.api.items(token);
  listing.catch(() => undefined);
  return listing;
}

/** Fetches the vault-key record and unwraps the vault key with the key derived from the password. */
async function openWithEncKey(
  core: SessionCore,
  fields: PublicFields,
  encKey: WrapKey,
  generation: number,
  listing: Listing = earlyListing(core, fields.token),
): Promise<Outcome> {
  const { deps } = core;
  const record = await deps.api.vaultKey(fields.token);
  if (core.generation !== generation) return done;
  if (!record.ok) {
    if (isUnauthorized(record)) return core.forcedSignOut(fields.token);
    core.apply({ kind: "locked", fields });
    return failed(mapFailure(record));
  }
  let wrapped;
  try {
    wrapped = {
      wrappedVaultKey: deps.base64ToBytes(record.data.wrappedVaultKey),
      wrapIv: deps.base64ToBytes(record.data.wrapIv),
      wrapTag: deps.base64ToBytes(record.data.wrapTag),
    };
  } catch {
    core.apply({ kind: "locked", fields });
    return failed("error");
  }
  let vaultKey: DataKey;
  try {
    vaultKey = await deps.unwrapVaultKey(encKey, wrapped);
  } catch {
    if (core.generation !== generation) return done;
    core.apply({ kind: "locked", fields });
    return failed("wrong_password");
  }
  if (core.generation !== generation) return done;
  return openVault(core, fields, vaultKey, record.data, generation, listing);
}

/** The vault key is known: fetch the items and open the vault, then complete it. */
export async function openVault(
  core: SessionCore,
  fields: PublicFields,
  vaultKey: DataKey,
  meta: s.VaultKeyRecord | null,
  generation: number,
  early?: Listing,
): Promise<Outcome> {
  void core.refreshAutoSave(fields.token);
  const listing = await (early ?? core.deps.api.items(fields.token));
  if (core.generation !== generation) return done;
  if (!listing.ok) {
    if (isUnauthorized(listing)) return core.forcedSignOut(fields.token);
    if (isNetworkFailure(listing) && core.steps.offline !== undefined) {
      const offline = await core.steps.offline.fallback(core, fields, vaultKey, generation);
      if (offline !== null) return offline;
      if (core.generation !== generation) return done;
    }
    core.apply({ kind: "locked", fields });
    return failed(mapFailure(listing));
  }
  const records = new Map(listing.data.items.map((record) => [record.id, record]));
  const contents = {
    records,
    revision: listing.data.revision,
    syncedAt: core.deps.now(),
    meta,
    offline: false,
    folders: null,
  };
  return core.open({ kind: "unlocked", fields, vaultKey, contents }, generation);
}

export async function unlock(core: SessionCore, password: string): Promise<Outcome> {
  core.computeStatus();
  const state = core.state;
  if (state.kind === "unlocked") return done;
  if (state.kind !== "locked") return failed("signed_out");
  const { deps } = core;
  const generation = core.generation;
  // The listing needs only the token: it travels beside the vault key and the key derivation, and is
  // dropped if either fails.
  const listing = earlyListing(core, state.token);
  const record = await deps.api.vaultKey(state.token);
  if (core.generation !== generation) return done;
  if (!record.ok) {
    if (isNetworkFailure(record)) return unlockOffline(core, state, password, generation);
    if (isUnauthorized(record)) return core.forcedSignOut(state.token);
    return failed(mapFailure(record));
  }
  let encKey: WrapKey;
  try {
    const keys = await deps.deriveKeys(password, deps.base64ToBytes(record.data.kdfSalt), record.data.kdfParams);
    keys.authHash.fill(0);
    encKey = keys.encKey;
  } catch {
    return failed("error");
  }
  if (core.generation !== generation) return done;
  return openWithEncKey(core, state, encKey, generation, listing);
}

function unlockOffline(core: SessionCore, state: LockedState, password: string, generation: number): Promise<Outcome> {
  const offline = core.steps.offline;
  if (offline === undefined) return Promise.resolve(failed("network"));
  return offline.unlock(core, state, password, generation);
}

export async function signOut(core: SessionCore): Promise<void> {
  await core.ready;
  core.apply({ kind: "notice-read" });
  const state = core.state;
  const token = hasAccount(state) ? state.token : null;
  const { store, hello, api } = core.deps;
  // Only the host's store clears the session alone, and only inside the host is there an authenticator.
  if (hasAccount(state) && hello !== undefined && store.clearSession !== undefined) {
    if (await helloRecordStored(core, state.deviceId)) await hello.disable(state.token).catch(() => undefined);
  }
  try {
    await core.wipe(true);
  } finally {
    if (token !== null) await api.logout(token);
  }
}

export async function signUp(core: SessionCore, body: SignUpBody): Promise<Outcome> {
  const answer = await core.deps.api.signup(body);
  return answer.ok ? done : failed(mapFailure(answer));
}

const signedOutAnswer: SessionAccountResult = Object.freeze({ ok: false, status: 401, code: "signed_out" });

export async function account(
  core: SessionCore,
  path: string,
  request?: AccountRequest,
): Promise<SessionAccountResult> {
  await core.ready;
  core.computeStatus();
  const state = core.state;
  if (!hasAccount(state)) return signedOutAnswer;
  const answer = await core.deps.api.account(state.token, path, request);
  if (answer.ok) return { ok: true, data: answer.data };
  if (isUnauthorized(answer)) await core.forcedSignOut(state.token);
  return { ok: false, status: answer.status, code: answer.code };
}
