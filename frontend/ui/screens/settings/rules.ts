// The settings tab's rules that need no screen: typed-value clean-up, the checks made before a call, and the
// update card's states.
import { westernDigits } from "../../../api";
import type { UpdateOffer } from "../../shell/timers";

export { pinDigits } from "../signIn/form";
export { looksLikeEmail } from "../signUp/checks";

/** The authenticator-code field keeps digits only, at most six. */
export function appCodeDigits(typed: string): string {
  return westernDigits(typed)
    .replace(/[^0-9]/g, "")
    .slice(0, 6);
}

/** The confirmation must equal the key's last group, ignoring case and surrounding white space. */
export function lastGroupMatches(recoveryKey: string, typed: string): boolean {
  const groups = recoveryKey.split("-");
  return westernDigits(typed).trim().toUpperCase() === (groups[groups.length - 1] ?? "").toUpperCase();
}

/** Only an authenticator link is offered as a link; anything else stays text. */
export function isAuthenticatorUri(uri: string): boolean {
  return uri.startsWith("otpauth://totp/");
}

/** The deletion is sent only for the account's own address, compared without case or surrounding spaces. */
export function isAccountEmail(accountEmail: string | null, typed: string): boolean {
  return accountEmail !== null && accountEmail.trim().toLowerCase() === typed.trim().toLowerCase();
}

export type UpdateState =
  | { readonly kind: "idle" | "checking" | "current" | "failed" }
  | { readonly kind: "available" | "installing"; readonly offer: UpdateOffer };

export type UpdateEvent =
  | { readonly kind: "check" }
  | { readonly kind: "checked"; readonly offer: UpdateOffer | null }
  | { readonly kind: "install" }
  | { readonly kind: "failed" };

/** The update card's moves; an event that does not fit the current state changes nothing. */
export function nextUpdateState(state: UpdateState, event: UpdateEvent): UpdateState {
  switch (event.kind) {
    case "check":
      return state.kind === "idle" || state.kind === "current" || state.kind === "failed"
        ? { kind: "checking" }
        : state;
    case "checked":
      if (state.kind !== "checking") return state;
      return event.offer === null ? { kind: "current" } : { kind: "available", offer: event.offer };
    case "install":
      return state.kind === "available" ? { kind: "installing", offer: state.offer } : state;
    case "failed":
      return state.kind === "checking" || state.kind === "installing" ? { kind: "failed" } : state;
  }
}
