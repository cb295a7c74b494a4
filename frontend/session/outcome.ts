import type { SessionError } from "./types";

/** What an operation ends with before the status is added: nothing on success, else a code. */
export interface Outcome {
  readonly error?: SessionError;
  readonly attemptsLeft?: number;
}

export const done: Outcome = Object.freeze({});

export function failed(error: SessionError, attemptsLeft?: number): Outcome {
  return attemptsLeft === undefined ? { error } : { error, attemptsLeft };
}
