// A session that answers from a script instead of the service: for component tests and the screen catalogue.
import type { AutoSavePreference, SessionResult, SessionStatus, VaultSession } from "../../session";
import type { AccountRequest, SessionAccountResult as SessionAccountAnswer } from "../../api";

export const signedOutStatus: SessionStatus = Object.freeze({
  state: "signed-out",
  email: null,
  deviceId: null,
  methods: [],
  notice: null,
  pin: false,
});

export function statusOf(overrides: Partial<SessionStatus>): SessionStatus {
  return { ...signedOutStatus, ...overrides };
}

export interface Script {
  readonly status: SessionStatus;
  /** Never resolves when false: the shell stays on its loading screen. */
  readonly ready?: boolean;
  /** The answer of every action that the script does not name. */
  readonly result?: (status: SessionStatus) => SessionResult;
  readonly sharedVaults?: number;
  /** Actions that never answer, for pictures of work in progress. */
  readonly pending?: readonly ("signUp" | "signIn" | "unlock" | "secondFactor")[];
  /** Answers of the account operation; without it every account call fails with "network". */
  readonly account?: (path: string, request?: AccountRequest) => Promise<SessionAccountAnswer>;
  readonly autoSave?: AutoSavePreference;
}

/** A VaultSession whose status is `script.status` until an action moves it. */
export function scriptedSession(script: Script): VaultSession & { current: SessionStatus } {
  const answer = async (): Promise<SessionResult> => {
    await Promise.resolve();
    return script.result?.(session.current) ?? { status: session.current };
  };
  const never = () => new Promise<SessionResult>(() => undefined);
  const session = {
    current: script.status,
    ready: () => (script.ready === false ? new Promise<void>(() => undefined) : Promise.resolve()),
    status: () => session.current,
    signIn: script.pending?.includes("signIn") === true ? never : answer,
    secondFactor: script.pending?.includes("secondFactor") === true ? never : answer,
    sendLoginEmailCode: answer,
    unlock: script.pending?.includes("unlock") === true ? never : answer,
    lock() {
      if (session.current.state === "unlocked") session.current = { ...session.current, state: "locked" };
      return session.current;
    },
    async signOut() {
      await Promise.resolve();
      session.current = signedOutStatus;
      return session.current;
    },
    touch: () => session.current,
    idleCheck: () => session.current,
    signUp: script.pending?.includes("signUp") === true ? never : answer,
    account: (path: string, request?: AccountRequest): Promise<SessionAccountAnswer> =>
      script.account?.(path, request) ?? Promise.resolve({ ok: false as const, status: 0, code: "network" }),
    setupPin: answer,
    unlockWithPin: answer,
    disablePin: answer,
    setupHello: answer,
    unlockWithHello: answer,
    disableHello: answer,
    sharedVaults: () =>
      Array.from({ length: script.sharedVaults ?? 0 }, (_, i) => ({
        id: `v${String(i)}`,
        name: `Team ${String(i + 1)}`,
        editable: true,
      })),
    items: () => Promise.resolve([]),
    item: () => Promise.resolve(null),
    saveItem: () => Promise.resolve({ ok: false as const, error: "offline" as const }),
    deleteItem: () => Promise.resolve({ ok: false as const, error: "offline" as const }),
    sections: () => Promise.resolve([]),
    editSections: () => Promise.resolve({ ok: false as const, error: "offline" as const }),
    sync: answer,
    autoSaveSettings: () => script.autoSave ?? { logins: false, cards: false },
    loadAutoSave: () => Promise.resolve(script.autoSave ?? { logins: false, cards: false }),
    setAutoSave: answer,
  };
  return session;
}
