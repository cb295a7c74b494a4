// The action runner: the one place session results turn into the busy flag, the error line and the success line.
import { rememberDeviceId, type KeyValueStorage, type SessionResult, type SessionStatus } from "../../session";
import { hasErrorText, type ErrorCode } from "../text";

export interface RunnerState {
  readonly busy: boolean;
  /** The current error code; always one with a text of its own. */
  readonly error: ErrorCode | null;
  readonly success: string | null;
}

/** Runs `action`, answering what it answered (with anything it carries besides the status), or null when refused. */
export type RunAction = <R extends SessionResult>(action: () => Promise<R>, successText?: string) => Promise<R | null>;

export interface ActionRunner {
  readonly run: RunAction;
  readonly state: () => RunnerState;
  readonly subscribe: (listener: () => void) => () => void;
  /** Clears both lines, as a change of screen does. */
  readonly clear: () => void;
}

export interface RunnerDeps {
  /** False until the session exists; the runner refuses to start before that. */
  readonly ready: () => boolean;
  readonly showStatus: (status: SessionStatus) => void;
  readonly storage: KeyValueStorage | null;
  /** Where the lines start; the catalogue shows them without running anything. */
  readonly initial?: { readonly error?: string; readonly busy?: boolean; readonly success?: string };
}

const knownCode = (code: string): ErrorCode => (hasErrorText(code) ? code : "error");

export const idleRunnerState: RunnerState = Object.freeze({ busy: false, error: null, success: null });

export function createActionRunner(deps: RunnerDeps): ActionRunner {
  const start = deps.initial;
  let current: RunnerState =
    start === undefined
      ? idleRunnerState
      : {
          busy: start.busy ?? false,
          error: start.error === undefined ? null : knownCode(start.error),
          success: start.success ?? null,
        };
  const listeners = new Set<() => void>();
  const set = (next: RunnerState) => {
    current = next;
    for (const listener of listeners) listener();
  };
  const run: RunAction = async (action, successText) => {
    if (!deps.ready()) return null;
    set({ busy: true, error: null, success: null });
    try {
      const result = await action();
      deps.showStatus(result.status);
      rememberDeviceId(deps.storage, result.status);
      if (result.error !== undefined) {
        set({ busy: false, error: knownCode(result.error), success: null });
      } else {
        set({ busy: false, error: null, success: successText ?? null });
      }
      return result;
    } catch {
      // The session reports its own failures as results; anything thrown is a fault shown as "error".
      set({ busy: false, error: "error", success: null });
      return null;
    }
  };
  return {
    run,
    state: () => current,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    clear: () => {
      if (current.error !== null || current.success !== null) set({ ...current, error: null, success: null });
    },
  };
}
