// How failed service answers become the session's error codes.
import type { ApiFailure } from "../api/transport";
import type { SessionError } from "./types";

const passedThrough: ReadonlySet<string> = new Set<SessionError>([
  "invalid_credentials",
  "email_unverified",
  "account_suspended",
  "invalid_second_factor",
  "ticket_expired",
  "wrong_password",
  "invalid_pin",
  "pin_locked",
  "vault_setup_required",
]);

/** The general mapping: only a few service codes reach the screens as they are. */
export function mapFailure(failure: ApiFailure): SessionError {
  if (failure.status === 0) return failure.code === "network" ? "network" : "error";
  if (failure.status === 429) return "rate_limited";
  if (passedThrough.has(failure.code)) return failure.code as SessionError;
  return "error";
}

/** The token is no longer valid: every call that carried it leads to the forced sign-out. */
export function isUnauthorized(failure: ApiFailure): boolean {
  return failure.status === 401 && failure.code === "unauthorized";
}

export function isNetworkFailure(failure: ApiFailure): boolean {
  return failure.status === 0 && failure.code === "network";
}

export function isConflict(failure: ApiFailure): boolean {
  return failure.status === 409 && failure.code === "version_conflict";
}
