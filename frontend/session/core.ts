// The session's private variables and the steps every flow shares: `apply`, the one writer of
// session state, then status computation, the busy flag, the generation counter, the wipes and the
// background loads. The flows read the state here and describe each change as a `Transition`.
import type * as s from "../api/schemas";
import type { DataKey } from "../crypto/keys";
import type { ItemPayload } from "../crypto/items";
import { done, failed, type Outcome } from "./outcome";
import { dropHealth } from "./health";
import { dropOpenedRows } from "./opened-rows";
import {
  type LockedState,
  lockedWith,
  publicFields,
  type PublicFields,
  type SessionState,
  type SharedEntry,
  signedOut,
  statusOf,
  type TwoFactorState,
  type UnlockedState,
} from "./state";
import { applyChanges, type Transition } from "./transition";
import type { AutoSavePreference, ItemWriteResult, SessionResult, SessionStatus, VaultDeps } from "./types";

export const secondStepMs = 300_000;

/**
 * Where the shared collections and the offline copy join the session. The open-vault step, the
 * synchronisation, the writes and the unlock call these at their places; without them the session
 * works on the own vault alone: no shared view is loaded, no copy is written, and an unlock
 * without a connection answers "network" as it does when no usable copy exists.
 */
export interface SharedCollectionSteps {
  /**
   * Loads the shared view and replaces `vault.shared` and `vault.vaults` when `vault` and
   * `generation` are still current; any failure keeps the previous view and signs nobody out.
   */
  load(core: SessionCore, vault: UnlockedState, generation: number): Promise<void>;
  /** Saves into the collection `collectionId`: an existing shared item, or a new one at base version 0. */
  save(
    core: SessionCore,
    vault: UnlockedState,
    collectionId: string,
    itemId: string,
    payload: ItemPayload,
    baseVersion: number,
  ): Promise<ItemWriteResult>;
  remove(core: SessionCore, vault: UnlockedState, entry: SharedEntry, baseVersion: number): Promise<ItemWriteResult>;
}

export interface OfflineCopySteps {
  /** The write step: its callers wait for it, and it reports nothing. */
  write(core: SessionCore, vault: UnlockedState): Promise<void>;
  /** `unlock` when the vault-key fetch found no connection: derive against the copy and open it read-only. */
  unlock(core: SessionCore, locked: LockedState, password: string, generation: number): Promise<Outcome>;
  /** The open-vault step's item fetch found no connection while the vault key is already known. */
  fallback(core: SessionCore, fields: PublicFields, vaultKey: DataKey, generation: number): Promise<Outcome | null>;
}

export interface SessionSteps {
  readonly shared?: SharedCollectionSteps;
  readonly offline?: OfflineCopySteps;
}

/** The states as `apply` alone may change them. */
type Writable<T> = { -readonly [K in keyof T]: T[K] };

export class SessionCore {
  #state: SessionState = signedOut;
  #generation = 0;
  #busy = false;
  #notice: "signed_out" | null = null;
  /** The idle deadline; null when the timer is locked. */
  #lockAt: number | null = null;
  #autoSave: AutoSavePreference = { logins: false, cards: false };
  /** The running synchronisation, shared by every caller while it runs. */
  #syncRun: { readonly vault: UnlockedState; readonly promise: Promise<Outcome> } | null = null;
  readonly ready: Promise<void>;

  /** `restore` reads the stored session; every operation waits for it. */
  constructor(
    readonly deps: VaultDeps,
    readonly steps: SessionSteps,
    restore: (core: SessionCore) => Promise<void> = () => Promise.resolve(),
  ) {
    this.ready = restore(this);
  }

  get state(): SessionState {
    return this.#state;
  }

  /** Moves on at every lock and wipe; an operation that saw another value is stale. */
  get generation(): number {
    return this.#generation;
  }

  get autoSave(): AutoSavePreference {
    return { ...this.#autoSave };
  }

  // Leaving the open vault, by lock or sign-out: work under way turns stale, the idle timer stops, and the
  // opened rows and health findings go with the key.
  #closeVault(): void {
    this.#generation += 1;
    this.#lockAt = null;
    dropOpenedRows(this.#state);
    dropHealth(this.#state);
  }

  /** The one writer of session state. */
  apply(transition: Transition): void {
    switch (transition.kind) {
      case "locked":
        this.#state = lockedWith(transition.fields);
        return;
      case "two-factor":
        this.#state = transition.state;
        return;
      case "unlocked": {
        const { fields, vaultKey, contents } = transition;
        this.#state = {
          kind: "unlocked",
          ...publicFields(fields),
          vaultKey,
          records: contents.records,
          shared: new Map(),
          vaults: [],
          revision: contents.revision,
          syncedAt: contents.syncedAt,
          meta: contents.meta,
          offline: contents.offline,
          folders: contents.folders,
        };
        this.#lockAt = this.deps.now() + this.deps.idleMs;
        return;
      }
      case "lock":
        this.#closeVault();
        if (this.#state.kind === "unlocked") this.#state = lockedWith(this.#state);
        else if (this.#state.kind === "two-factor") this.#state = signedOut;
        return;
      case "signed-out":
        this.#closeVault();
        this.#state = signedOut;
        if (transition.notice !== undefined) this.#notice = transition.notice;
        return;
      case "expired":
        // Nothing secret is left to drop and no operation needs stopping: a late second step still completes.
        this.#state = signedOut;
        return;
      case "notice-read":
        this.#notice = null;
        return;
      case "methods":
        if (this.#state.kind === "two-factor") {
          (this.#state as Writable<TwoFactorState>).methods = transition.methods;
        }
        return;
      case "device": {
        const state = this.#state;
        if (state.kind !== "locked" && state.kind !== "unlocked") return;
        if (transition.deviceId !== undefined && state.deviceId !== transition.deviceId) return;
        const fields = state as Writable<LockedState | UnlockedState>;
        if (transition.hasPin !== undefined) fields.hasPin = transition.hasPin;
        if (transition.hasHello !== undefined) fields.hasHello = transition.hasHello;
        return;
      }
      case "vault":
        if (this.#state === transition.vault) Object.assign(transition.vault, transition.change);
        return;
      case "record": {
        if (this.#state !== transition.vault) return;
        const records = transition.vault.records as Map<string, s.ItemRecord>;
        if (transition.record === null) records.delete(transition.id);
        else records.set(transition.id, transition.record);
        return;
      }
      case "changes":
        if (this.#state !== transition.vault) return;
        applyChanges(transition.vault.records as Map<string, s.ItemRecord>, transition.changes);
        (transition.vault as Writable<UnlockedState>).revision = transition.revision;
        return;
      case "touch": {
        // A deadline already passed is not moved: the timer locks, as the next idle check would
        // have (a window shown again after a late poll must not stay open).
        if (this.#lockAt === null) return;
        const now = this.deps.now();
        this.#lockAt = now >= this.#lockAt ? null : now + this.deps.idleMs;
        return;
      }
      case "idle":
        if (this.#lockAt !== null && transition.now >= this.#lockAt) this.#lockAt = null;
        return;
      case "auto-save":
        this.#autoSave = { ...transition.value };
        return;
      default: {
        const never: never = transition;
        return never;
      }
    }
  }

  /** Applies what is due (second-step expiry, a pending idle lock), then reports. */
  computeStatus(): SessionStatus {
    const state = this.#state;
    if (state.kind === "two-factor" && this.deps.now() >= state.expiresAt) {
      this.apply({ kind: "expired" });
    } else if (state.kind === "unlocked" && this.#lockAt === null) {
      this.apply({ kind: "lock" });
    }
    return statusOf(this.#state, this.#notice);
  }

  result(outcome: Outcome): SessionResult {
    const status = this.computeStatus();
    if (outcome.error === undefined) return { status };
    if (outcome.error === "invalid_pin" && outcome.attemptsLeft !== undefined) {
      return { status, error: outcome.error, attemptsLeft: outcome.attemptsLeft };
    }
    return { status, error: outcome.error };
  }

  /** One guarded operation at a time; a second is refused, never queued. */
  async guarded(run: () => Promise<Outcome>): Promise<SessionResult> {
    await this.ready;
    if (this.#busy) return this.result(failed("busy"));
    this.#busy = true;
    try {
      return this.result(await run());
    } catch {
      return this.result(failed("error"));
    } finally {
      this.#busy = false;
    }
  }

  /** True while `vault` is the open vault and, when given, no lock or wipe happened since `generation`. */
  isCurrent(vault: UnlockedState, generation?: number): boolean {
    return this.#state === vault && (generation === undefined || this.#generation === generation);
  }

  async #clearStored(keepPin: boolean): Promise<void> {
    const { store, cache, hello } = this.deps;
    if (keepPin && store.clearSession) await store.clearSession();
    else await store.clear();
    // A copy still being made (an unlock does not wait for its own) reaches the host before the
    // deletion, never after it.
    await Promise.all([this.#copyRunning, this.#copyQueued]);
    await cache?.clear().catch(() => undefined);
    await hello?.deleteBlob().catch(() => undefined);
  }

  /** Drops every secret at once, then the stored records. */
  async wipe(keepPin: boolean): Promise<void> {
    this.apply({ kind: "signed-out" });
    await this.#clearStored(keepPin);
  }

  /**
   * `token` was refused: a full wipe, and the screens learn why. A late answer for a session that
   * has already ended (another sign-in, a sign-out that kept the PIN) wipes nothing more.
   */
  async forcedSignOut(token: string): Promise<Outcome> {
    const state = this.#state;
    if ((state.kind !== "locked" && state.kind !== "unlocked") || state.token !== token) return failed("signed_out");
    this.apply({ kind: "signed-out", notice: "signed_out" });
    await this.#clearStored(false);
    return failed("signed_out");
  }

  /** Moves the idle deadline, never reviving a locked timer. */
  touchTimer(): void {
    this.apply({ kind: "touch" });
  }

  /** Not waited for by the open-vault step and synchronisation; failures keep the last value. */
  async refreshAutoSave(token: string): Promise<void> {
    try {
      const answer = await this.deps.api.autoSave(token);
      if (answer.ok) this.apply({ kind: "auto-save", value: { logins: answer.data.logins, cards: answer.data.cards } });
    } catch {
      // A background load reports nothing.
    }
  }

  async loadFolders(vault: UnlockedState, generation: number): Promise<void> {
    const answer = await this.deps.api.folders(vault.token);
    if (answer.ok && this.isCurrent(vault, generation)) {
      this.apply({ kind: "vault", vault, change: { folders: answer.data.folders } });
    }
  }

  async loadShared(vault: UnlockedState, generation: number): Promise<void> {
    await this.steps.shared?.load(this, vault, generation);
  }

  /** The running synchronisation of `vault`, or a new one from `start`, shared by every caller. */
  syncOnce(vault: UnlockedState, start: () => Promise<Outcome>): Promise<Outcome> {
    // A run left over from a vault since locked ends by itself and is not joined.
    if (this.#syncRun !== null && this.#syncRun.vault === vault) return this.#syncRun.promise;
    const running = {
      vault,
      promise: start().finally(() => {
        if (this.#syncRun === running) this.#syncRun = null;
      }),
    };
    this.#syncRun = running;
    return running.promise;
  }

  /**
   * Writes the copy; callers that arrive while a write runs share one more write after it, so many saves
   * at once (an import) write the whole vault a few times instead of once per item.
   */
  writeOfflineCopy(vault: UnlockedState): Promise<void> {
    if (this.#batches > 0) {
      this.#batchVault = vault;
      return Promise.resolve();
    }
    this.#copyVault = vault;
    if (this.#copyQueued !== null) return this.#copyQueued;
    if (this.#copyRunning === null) return this.#startCopy();
    const queued = this.#copyRunning.then(() => {
      this.#copyQueued = null;
      return this.#startCopy();
    });
    this.#copyQueued = queued;
    return queued;
  }

  #batches = 0;
  #batchVault: UnlockedState | null = null;

  /** Writes within `work` leave the copy to one write once the last batch ends. */
  async batch<T>(work: () => Promise<T>): Promise<T> {
    this.#batches += 1;
    try {
      return await work();
    } finally {
      this.#batches -= 1;
      const vault = this.#batchVault;
      if (this.#batches === 0 && vault !== null) {
        this.#batchVault = null;
        await this.writeOfflineCopy(vault);
      }
    }
  }

  #copyVault: UnlockedState | null = null;
  #copyRunning: Promise<void> | null = null;
  #copyQueued: Promise<void> | null = null;

  #startCopy(): Promise<void> {
    const vault = this.#copyVault;
    const run = (async () => {
      if (vault === null) return;
      try {
        await this.steps.offline?.write(this, vault);
      } catch {
        // The copy may lag behind; it is refreshed by the next write.
      }
    })().finally(() => {
      if (this.#copyRunning === run) this.#copyRunning = null;
    });
    this.#copyRunning = run;
    return run;
  }

  /**
   * The shared view and the folder record side by side, then the copy, which holds the folders.
   * The open vault and every synchronisation end with it.
   */
  async complete(vault: UnlockedState, generation: number): Promise<void> {
    await Promise.all([this.loadShared(vault, generation), this.loadFolders(vault, generation)]);
    await this.writeOfflineCopy(vault);
  }

  /**
   * Opens the vault, then the loads that complete it, so that the first list is whole. The copy's
   * write starts here but the first screen does not wait for it: with a big vault it takes longer than
   * everything else after the key derivation, and later writes queue behind it as ever.
   */
  async open(transition: Extract<Transition, { kind: "unlocked" }>, generation: number): Promise<Outcome> {
    this.apply(transition);
    const vault = this.#state as UnlockedState;
    await Promise.all([this.loadShared(vault, generation), this.loadFolders(vault, generation)]);
    void this.writeOfflineCopy(vault);
    return done;
  }
}
