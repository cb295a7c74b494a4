// The sign-up form's own checks, in the order the user meets their messages; nothing is sent until all pass.
import { estimateStrength } from "../../../generator";

export interface SignUpInput {
  readonly email: string;
  readonly password: string;
  readonly confirmation: string;
  readonly agreed: boolean;
}

export type SignUpProblem = "emailInvalid" | "masterTooShort" | "masterTooWeak" | "mismatch" | "termsRequired";

const emailForm = /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/u;

/** Something, one at sign, something, a dot, then two or more characters. */
export function looksLikeEmail(typed: string): boolean {
  return emailForm.test(typed.trim());
}

export const minimumMasterLength = 12;
/** "Strong" or better. */
export const minimumMasterScore = 3;

export function signUpProblem(input: SignUpInput): SignUpProblem | null {
  if (!looksLikeEmail(input.email)) return "emailInvalid";
  if (Array.from(input.password).length < minimumMasterLength) return "masterTooShort";
  if (estimateStrength(input.password).score < minimumMasterScore) return "masterTooWeak";
  if (input.confirmation !== input.password) return "mismatch";
  if (!input.agreed) return "termsRequired";
  return null;
}
