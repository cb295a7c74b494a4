// Where the shared collections and the offline copy join the session. The open-vault step, the
// synchronisation, the writes and the unlock call these at their places; without them the session
// works on the own vault alone: no shared view is loaded, no copy is written, and an unlock
// without a connection answers "network" as it does when no usable copy exists.
import type { ItemPayload } from "../crypto/items";
import type { DataKey } from "../crypto/keys";
import type { SessionCore } from "./core";
import type { LockedState, PublicFields, SharedEntry, UnlockedState } from "./state";
import type { ItemWriteResult } from "./types";
import type { Outcome } from "./outcome";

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
