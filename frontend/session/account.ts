// The password-derived account steps, run through the session: sign-up through its guarded
// operation, the vault-key record through its account operation (token, sign-out on 401).
import { type AccountSession, vaultKeyPort } from "../api/account";
import * as core from "../crypto/account";
import type { SignUpLocale } from "../crypto/account";
import type { SessionResult, VaultSession } from "./types";

export function submitSignUp(
  session: Pick<VaultSession, "signUp">,
  email: string,
  password: string,
  locale: SignUpLocale,
): Promise<SessionResult> {
  return core.submitSignUp<SessionResult>({ signUp: (body) => session.signUp(body) }, email, password, locale);
}

export function fetchKeysForPassword(session: AccountSession, password: string) {
  return core.fetchKeysForPassword(vaultKeyPort(session), password);
}

export function createRecoveryKey(session: AccountSession, password: string) {
  return core.createRecoveryKey(vaultKeyPort(session), password);
}
