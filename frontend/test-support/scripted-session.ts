// A session that answers from a script instead of the service: for component tests and the screen catalogue.
import type {
  AutoSavePreference,
  Folder,
  FolderEdit,
  FolderEditOutcome,
  FirstRows,
  ItemDetail,
  ItemWriteResult,
  SessionResult,
  SessionStatus,
  SharedVault,
  VaultSession,
} from "../session";
import type { AccountRequest, SessionAccountResult as SessionAccountAnswer } from "../api";
import { asListPayload, toSummary } from "../session/listing";
import { healthReport, healthRow, newDigestKey, type HealthReport, type HealthRow } from "../health";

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
  /** Items, sections and shared vaults for the vault screens; without it the vault is empty. */
  readonly vault?: ScriptedVault;
}

export interface ScriptedItem extends ItemDetail {
  readonly updatedAt: string;
}

export interface ScriptedVault {
  readonly items: readonly ScriptedItem[];
  readonly sections?: readonly Folder[];
  /** Replaces the `sharedVaults` count's made-up vaults. */
  readonly shared?: readonly SharedVault[];
  /** The answer of `deleteItem`; by default the item goes. */
  readonly deleteResult?: ItemWriteResult;
  /** The answer of `editSections`; by default the edit is applied. */
  readonly sectionResult?: FolderEditOutcome;
  /**
   * A vault still opening: a list asked for in stages shows the `first` newest items, and the
   * whole list follows when `rest` resolves.
   */
  readonly opening?: { readonly first: number; readonly rest: Promise<void> };
  /** New items: this many saves succeed, the later ones never answer (a run in progress). */
  readonly savesAnswered?: number;
}

/** The scripted items as the session lists them; payloads that are no list row are left out. */
function scriptedSummaries(items: readonly ScriptedItem[]) {
  return items.flatMap((item) => {
    const fields = asListPayload(item.data);
    return fields === null ? [] : [toSummary(fields, item)];
  });
}

/** The findings over the scripted items, judged by the real rules, editable items only. */
async function scriptedHealth(items: readonly ScriptedItem[]): Promise<HealthReport> {
  const key = await newDigestKey();
  const rows: HealthRow[] = [];
  for (const item of items) {
    if (!item.editable) continue;
    const row = await healthRow(key, item.id, item.data, item.updatedAt);
    if (row !== null) rows.push(row);
  }
  return healthReport(rows, Date.now());
}

/** A VaultSession whose status is `script.status` until an action moves it. */
export function scriptedSession(script: Script): VaultSession & { current: SessionStatus } {
  const vault = script.vault;
  let vaultItems = vault?.items ?? [];
  let sections: readonly Folder[] = vault?.sections ?? [];
  let saves = 0;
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
    confirmPassword: answer,
    sharedVaults: (): SharedVault[] =>
      vault?.shared?.slice() ??
      Array.from({ length: script.sharedVaults ?? 0 }, (_, i) => ({
        id: `v${String(i)}`,
        name: `Team ${String(i + 1)}`,
        editable: true,
      })),
    items: async (first?: FirstRows) => {
      const opening = vault?.opening;
      if (opening !== undefined && first !== undefined) {
        const newest = [...vaultItems].sort((a, b) => b.updatedAt.localeCompare(a.updatedAt));
        first.shown(scriptedSummaries(newest.slice(0, opening.first)));
        await opening.rest;
      }
      return scriptedSummaries(vaultItems);
    },
    item: (id: string) => Promise.resolve(vaultItems.find((item) => item.id === id) ?? null),
    health: () => scriptedHealth(vaultItems),
    saveItem: (): Promise<ItemWriteResult> => {
      const answered = vault?.savesAnswered;
      if (answered === undefined) return Promise.resolve({ ok: false, error: "offline" });
      saves += 1;
      return saves <= answered ? Promise.resolve({ ok: true, id: crypto.randomUUID() }) : new Promise(() => undefined);
    },
    deleteItem: (id: string): Promise<ItemWriteResult> => {
      if (vault === undefined) return Promise.resolve({ ok: false, error: "offline" });
      const result = vault.deleteResult ?? { ok: true, id };
      if (result.ok) vaultItems = vaultItems.filter((item) => item.id !== id);
      return Promise.resolve(result);
    },
    batch: <T>(work: () => Promise<T>): Promise<T> => work(),
    sections: () => Promise.resolve(sections.slice()),
    editSections: (edit: FolderEdit): Promise<FolderEditOutcome> => {
      if (vault === undefined) return Promise.resolve({ ok: false, error: "offline" });
      if (vault.sectionResult !== undefined) return Promise.resolve(vault.sectionResult);
      sections =
        edit.kind === "add"
          ? [...sections, { id: edit.id, name: edit.name }]
          : edit.kind === "rename"
            ? sections.map((section) => (section.id === edit.id ? { id: edit.id, name: edit.name } : section))
            : sections.filter((section) => section.id !== edit.id);
      return Promise.resolve({ ok: true, folders: sections.slice() });
    },
    sync: answer,
    autoSaveSettings: () => script.autoSave ?? { logins: false, cards: false },
    loadAutoSave: () => Promise.resolve(script.autoSave ?? { logins: false, cards: false }),
    setAutoSave: answer,
  };
  return session;
}
