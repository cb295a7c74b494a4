// Account settings: each function goes through the session's account operation (which adds the
// token and signs out on an unauthorised answer) and checks the answer with its own schema.
import { westernDigits } from "./digits";
import type * as z from "zod/mini";
import type { AccountRequest } from "./client";
import * as s from "./schemas";

export type AccountResult<T> = { readonly ok: true; readonly data: T } | { readonly ok: false; readonly code: string };

/** What the session's account operation answers. */
export type SessionAccountResult =
  | { readonly ok: true; readonly data: unknown }
  | { readonly ok: false; readonly status: number; readonly code: string };

/** The part of the vault session the account functions use. */
export interface AccountSession {
  account(path: string, request?: AccountRequest): Promise<SessionAccountResult>;
}

/** The account layer: 429 is always "rate_limited"; a success must pass the schema again. */
export function toAccountResult<T>(result: SessionAccountResult, schema: z.ZodMiniType<T>): AccountResult<T> {
  if (!result.ok) return { ok: false, code: result.status === 429 ? "rate_limited" : result.code };
  const data = schema.safeParse(result.data);
  return data.success ? { ok: true, data: data.data } : { ok: false, code: "error" };
}

async function call<T>(
  session: AccountSession,
  path: string,
  schema: z.ZodMiniType<T>,
  request?: AccountRequest,
): Promise<AccountResult<T>> {
  return toAccountResult(await session.account(path, request), schema);
}

export type TwoFactorCodeBody = { readonly code: string } | { readonly backupCode: string };

/** A code from the authenticator app (six digits) or else a backup code, trimmed. */
export function twoFactorCodeBody(typed: string): TwoFactorCodeBody {
  const text = westernDigits(typed).trim();
  return /^[0-9]{6}$/.test(text) ? { code: text } : { backupCode: text };
}

/** The vault-key record with the account layer's tighter size limit. */
export function getVaultKeyRecord(session: AccountSession): Promise<AccountResult<s.VaultKeyRecord>> {
  return call(session, "/api/auth/vault-key", s.accountVaultKeyRecord);
}

export function getRecoveryStatus(session: AccountSession): Promise<AccountResult<s.RecoveryStatus>> {
  return call(session, "/api/account/recovery", s.recoveryStatus);
}

export interface RecoveryKeyBody {
  readonly authHash: string;
  readonly recoveryWrappedVaultKey: string;
  readonly recoveryWrapIv: string;
  readonly recoveryWrapTag: string;
  readonly recoveryAuthHash: string;
}

export function saveRecoveryKey(
  session: AccountSession,
  body: RecoveryKeyBody,
): Promise<AccountResult<s.RecoveryKeySaved>> {
  const { authHash, recoveryWrappedVaultKey, recoveryWrapIv, recoveryWrapTag, recoveryAuthHash } = body;
  return call(session, "/api/account/recovery-key", s.recoveryKeySaved, {
    method: "POST",
    body: { authHash, recoveryWrappedVaultKey, recoveryWrapIv, recoveryWrapTag, recoveryAuthHash },
  });
}

export function setRecoveryEmail(
  session: AccountSession,
  email: string,
  locale: "ar" | "en",
): Promise<AccountResult<unknown>> {
  return call(session, "/api/account/recovery-email", s.anyData, {
    method: "POST",
    body: { email: email.trim(), locale },
  });
}

export function getTwoFactorStatus(session: AccountSession): Promise<AccountResult<s.TwoFactorStatus>> {
  return call(session, "/api/account/2fa", s.twoFactorStatus);
}

export function startTotpSetup(session: AccountSession): Promise<AccountResult<s.TotpSetup>> {
  return call(session, "/api/account/2fa/totp/setup", s.totpSetup, { method: "POST", body: {} });
}

export function confirmTotp(session: AccountSession, code: string): Promise<AccountResult<s.BackupCodes>> {
  return call(session, "/api/account/2fa/totp/confirm", s.backupCodes, { method: "POST", body: { code } });
}

export function disableTwoFactor(session: AccountSession, typedCode: string): Promise<AccountResult<unknown>> {
  return call(session, "/api/account/2fa/disable", s.anyData, { method: "POST", body: twoFactorCodeBody(typedCode) });
}

/** Turning the e-mail fallback on needs a code from the app or a backup code; turning it off does not. */
export type EmailFallbackChange = { readonly on: true; readonly code: string } | { readonly on: false };

export function setEmailFallback(
  session: AccountSession,
  change: EmailFallbackChange,
): Promise<AccountResult<unknown>> {
  const body = change.on ? { on: true, ...twoFactorCodeBody(change.code) } : { on: false };
  return call(session, "/api/account/2fa/email-code", s.anyData, { method: "POST", body });
}

export function listDevices(session: AccountSession): Promise<AccountResult<s.DeviceList>> {
  return call(session, "/api/devices", s.deviceList);
}

/** The id goes into the path unchanged; ids the path guard does not accept come back "bad_request". */
export function revokeDevice(session: AccountSession, deviceId: string): Promise<AccountResult<unknown>> {
  return call(session, `/api/devices/${deviceId}`, s.anyData, { method: "DELETE" });
}

export function getPreferences(session: AccountSession): Promise<AccountResult<s.Preferences>> {
  return call(session, "/api/account/preferences", s.preferences);
}

export function setDateLocale(
  session: AccountSession,
  dateLocale: s.DateLocale,
): Promise<AccountResult<s.Preferences>> {
  return call(session, "/api/account/preferences", s.preferences, { method: "POST", body: { dateLocale } });
}

/** Keys derived from the typed master password; only `authHash` (32 bytes) is used here. */
export interface PasswordKeys {
  readonly keys: { readonly authHash: Uint8Array };
}

/** The session's `fetchKeysForPassword` and `bytesToBase64`, handed in to keep the layers apart. */
export interface DeleteAccountDeps {
  fetchKeysForPassword(
    session: AccountSession,
    password: string,
  ): Promise<PasswordKeys | { readonly ok: false; readonly code: string }>;
  bytesToBase64(bytes: Uint8Array): string;
}

export interface DeleteAccountRequest {
  readonly password: string;
  /** The typed confirmation address. */
  readonly email: string;
  /** The typed two-step code; blank when none was typed. */
  readonly code: string;
}

/**
 * Derives `authHash` from the typed master password, sends it with the confirmation address and
 * any typed code, and wipes the hash whatever happens. Errors of the derivation propagate.
 */
export async function deleteAccount(
  session: AccountSession,
  request: DeleteAccountRequest,
  deps: DeleteAccountDeps,
): Promise<AccountResult<unknown>> {
  const derived = await deps.fetchKeysForPassword(session, request.password);
  if (!("keys" in derived)) return { ok: false, code: derived.code };
  const authHashBytes = derived.keys.authHash;
  let authHash: string;
  try {
    authHash = deps.bytesToBase64(authHashBytes);
  } finally {
    authHashBytes.fill(0);
  }
  const body = {
    authHash,
    confirmEmail: request.email.trim(),
    ...(request.code.trim() === "" ? {} : twoFactorCodeBody(request.code)),
  };
  return call(session, "/api/account/delete", s.anyData, { method: "POST", body });
}
