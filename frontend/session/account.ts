// The password-derived account steps, run through the session: sign-up through its guarded
// operation, the vault-key record through its account operation (token, sign-out on 401).
import {
  type AccountResult,
  type AccountSession,
  deleteAccount as sendAccountDeletion,
  type DeleteAccountRequest,
  getVaultKeyRecord,
} from "../api/account";
import { bytesToBase64 } from "../crypto/base64";
import type { SignUpLocale } from "../api/client";
import { buildRecoveryKey, buildSignUpBody, deriveKeysForRecord, type RecoveryKeyResult } from "../crypto/account";
import type { VaultKeyRecord } from "../api/schemas";
import type { DerivedKeys } from "../crypto/kdf";
import type { SessionResult, VaultSession } from "./types";

export type KeysForPassword =
  | { readonly ok: true; readonly keys: DerivedKeys; readonly meta: VaultKeyRecord }
  | { readonly ok: false; readonly code: string };

/** Builds the sign-up request (new salt, default parameters, a new vault key) and hands it to the session. */
export async function submitSignUp(
  session: Pick<VaultSession, "signUp">,
  email: string,
  password: string,
  locale: SignUpLocale,
): Promise<SessionResult> {
  return session.signUp(await buildSignUpBody(email, password, locale));
}

/** Keys of the typed password against the account's vault-key record; a failed fetch is returned unchanged. */
export async function fetchKeysForPassword(session: AccountSession, password: string): Promise<KeysForPassword> {
  const fetched = await getVaultKeyRecord(session);
  if (!fetched.ok) return fetched;
  return { ok: true, keys: await deriveKeysForRecord(fetched.data, password), meta: fetched.data };
}

/** A new recovery key for the typed password; the body is sent later, once the user has typed it back. */
export async function createRecoveryKey(
  session: AccountSession,
  password: string,
): Promise<RecoveryKeyResult | { readonly ok: false; readonly code: string }> {
  const fetched = await fetchKeysForPassword(session, password);
  if (!fetched.ok) return fetched;
  return buildRecoveryKey(fetched.meta, fetched.keys);
}

/** Deletes the account with the typed master password, confirmation address and any two-step code. */
export function deleteAccount(session: AccountSession, request: DeleteAccountRequest): Promise<AccountResult<unknown>> {
  return sendAccountDeletion(session, request, { fetchKeysForPassword, bytesToBase64 });
}
