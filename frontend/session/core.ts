// The session's private variables and the steps every flow shares: status computation, the busy
// flag, the generation counter, the lock step, the wipes, the idle timer and the background loads.
import type * as s from "../api/schemas";
import type { DataKey } from "../crypto/keys";
import { done, failed, type Outcome } from "./outcome";
import { dropOpenedRows } from "./opened-rows";
import {
  lockedWith,
  publicFields,
  type PublicFields,
  type SessionState,
  signedOut,
  statusOf,
  type UnlockedState,
} from "./state";
import type { SessionSteps } from "./steps";
import type { AutoSavePreference, SessionResult, SessionStatus, VaultDeps } from "./types";

export const secondStepMs = 300_000;

export interface VaultContents {
  readonly records: Map<string, s.ItemRecord>;
  readonly revision: number;
  readonly syncedAt: number;
  readonly meta: s.VaultKeyRecord | null;
  readonly offline: boolean;
  readonly folders: s.FolderRecord | null;
}

export class SessionCore {
  state: SessionState = signedOut;
  generation = 0;
  busy = false;
  notice: "signed_out" | null = null;
  /** The idle deadline; null when the timer is locked. */
  lockAt: number | null = null;
  autoSave: AutoSavePreference = { logins: false, cards: false };
  /** The running synchronisation, shared by every caller while it runs. */
  syncRun: { readonly vault: UnlockedState; readonly promise: Promise<Outcome> } | null = null;
  ready: Promise<void> = Promise.resolve();

  constructor(
    readonly deps: VaultDeps,
    readonly steps: SessionSteps,
  ) {}

  /** Applies what is due (second-step expiry, a pending idle lock), then reports. */
  computeStatus(): SessionStatus {
    const state = this.state;
    if (state.kind === "two-factor" && this.deps.now() >= state.expiresAt) {
      this.state = signedOut;
    } else if (state.kind === "unlocked" && this.lockAt === null) {
      this.lockStep();
    }
    return statusOf(this.state, this.notice);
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
    if (this.busy) return this.result(failed("busy"));
    this.busy = true;
    try {
      return this.result(await run());
    } catch {
      return this.result(failed("error"));
    } finally {
      this.busy = false;
    }
  }

  /** True while `vault` is the open vault and, when given, no lock or wipe happened since `generation`. */
  isCurrent(vault: UnlockedState, generation?: number): boolean {
    return this.state === vault && (generation === undefined || this.generation === generation);
  }

  lockStep(): void {
    this.generation += 1;
    this.lockAt = null;
    dropOpenedRows(this.state);
    if (this.state.kind === "unlocked") this.state = lockedWith(this.state);
  }

  /** Drops every secret at once; the stored records go in `wipe`. */
  #dropState(): void {
    this.generation += 1;
    this.lockAt = null;
    dropOpenedRows(this.state);
    this.state = signedOut;
  }

  async #clearStored(keepPin: boolean): Promise<void> {
    const { store, cache, hello } = this.deps;
    if (keepPin && store.clearSession) await store.clearSession();
    else await store.clear();
    await cache?.clear().catch(() => undefined);
    await hello?.deleteBlob().catch(() => undefined);
  }

  async wipe(keepPin: boolean): Promise<void> {
    this.#dropState();
    await this.#clearStored(keepPin);
  }

  /**
   * `token` was refused: a full wipe, and the screens learn why. A late answer for a session that
   * has already ended (another sign-in, a sign-out that kept the PIN) wipes nothing more.
   */
  async forcedSignOut(token: string): Promise<Outcome> {
    const state = this.state;
    if ((state.kind !== "locked" && state.kind !== "unlocked") || state.token !== token) return failed("signed_out");
    this.#dropState();
    this.notice = "signed_out";
    await this.#clearStored(false);
    return failed("signed_out");
  }

  /**
   * Moves the idle deadline, never reviving a locked timer. A deadline already passed is not moved:
   * the timer locks, as the next idle check would have (a window shown again after a late poll
   * must not stay open).
   */
  touchTimer(): void {
    if (this.lockAt === null) return;
    const now = this.deps.now();
    this.lockAt = now >= this.lockAt ? null : now + this.deps.idleMs;
  }

  enterUnlocked(fields: PublicFields, vaultKey: DataKey, contents: VaultContents): UnlockedState {
    const vault: UnlockedState = {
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
    this.state = vault;
    this.lockAt = this.deps.now() + this.deps.idleMs;
    return vault;
  }

  /** Not waited for by the open-vault step and synchronisation; failures keep the last value. */
  async refreshAutoSave(token: string): Promise<void> {
    try {
      const answer = await this.deps.api.autoSave(token);
      if (answer.ok) this.autoSave = { logins: answer.data.logins, cards: answer.data.cards };
    } catch {
      // A background load reports nothing.
    }
  }

  async loadFolders(vault: UnlockedState, generation: number): Promise<void> {
    const answer = await this.deps.api.folders(vault.token);
    if (answer.ok && this.isCurrent(vault, generation)) vault.folders = answer.data.folders;
  }

  async loadShared(vault: UnlockedState, generation: number): Promise<void> {
    await this.steps.shared?.load(this, vault, generation);
  }

  /**
   * Writes the copy; callers that arrive while a write runs share one more write after it, so many saves
   * at once (an import) write the whole vault a few times instead of once per item.
   */
  writeOfflineCopy(vault: UnlockedState): Promise<void> {
    this.copyVault = vault;
    if (this.copyQueued !== null) return this.copyQueued;
    if (this.copyRunning === null) return this.startCopy();
    const queued = this.copyRunning.then(() => {
      this.copyQueued = null;
      return this.startCopy();
    });
    this.copyQueued = queued;
    return queued;
  }

  private copyVault: UnlockedState | null = null;
  private copyRunning: Promise<void> | null = null;
  private copyQueued: Promise<void> | null = null;

  private startCopy(): Promise<void> {
    const vault = this.copyVault;
    const run = (async () => {
      if (vault === null) return;
      try {
        await this.steps.offline?.write(this, vault);
      } catch {
        // The copy may lag behind; it is refreshed by the next write.
      }
    })().finally(() => {
      if (this.copyRunning === run) this.copyRunning = null;
    });
    this.copyRunning = run;
    return run;
  }

  /** The loads that complete an open vault, one after the other, so that the first list is whole. */
  async completeOpen(vault: UnlockedState, generation: number): Promise<Outcome> {
    await this.loadShared(vault, generation);
    await this.loadFolders(vault, generation);
    await this.writeOfflineCopy(vault);
    return done;
  }
}
