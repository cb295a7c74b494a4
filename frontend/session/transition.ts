// Every change of session state, named as data. The flows build these; `SessionCore.apply` is the
// one place that carries them out, so a reader finds each way the state can move in this list.
import type * as s from "../api/schemas";
import type { DataKey } from "../crypto/keys";
import type { CollectionEntry, PublicFields, SharedEntry, TwoFactorState, UnlockedState } from "./state";
import type { AutoSavePreference, SecondFactorMethod } from "./types";

/** What a freshly opened vault holds besides its key and account fields. */
export interface VaultContents {
  readonly records: ReadonlyMap<string, s.ItemRecord>;
  readonly revision: number;
  readonly syncedAt: number;
  readonly meta: s.VaultKeyRecord | null;
  readonly offline: boolean;
  readonly folders: s.FolderRecord | null;
}

/** Store fields of the open vault replaced in place, so the vault keeps its identity. */
export interface VaultChange {
  readonly records?: ReadonlyMap<string, s.ItemRecord>;
  readonly revision?: number;
  readonly syncedAt?: number;
  readonly meta?: s.VaultKeyRecord;
  readonly offline?: boolean;
  readonly folders?: s.FolderRecord | null;
  readonly shared?: ReadonlyMap<string, SharedEntry>;
  readonly vaults?: readonly CollectionEntry[];
}

export type Transition =
  /** A stored or just granted session whose vault is not open. */
  | { readonly kind: "locked"; readonly fields: PublicFields }
  /** The password was right; the second step is due. */
  | { readonly kind: "two-factor"; readonly state: TwoFactorState }
  /** The vault key opened the records. */
  | {
      readonly kind: "unlocked";
      readonly fields: PublicFields;
      readonly vaultKey: DataKey;
      readonly contents: VaultContents;
    }
  /** The person (or the idle timer) locks: an open vault closes, a pending second step ends. */
  | { readonly kind: "lock" }
  /** Every secret goes at once; `notice` tells the screens why when the service refused the token. */
  | { readonly kind: "signed-out"; readonly notice?: "signed_out" }
  /** The second step's ticket ran out. */
  | { readonly kind: "expired" }
  | { readonly kind: "notice-read" }
  /** The second step can no longer use the PIN. */
  | { readonly kind: "methods"; readonly methods: readonly SecondFactorMethod[] }
  /** Quick-unlock flags of the current account, when it is still the device `deviceId` (any when absent). */
  | { readonly kind: "device"; readonly deviceId?: string; readonly hasPin?: boolean; readonly hasHello?: boolean }
  /** Applied only while `vault` is still the open vault. */
  | { readonly kind: "vault"; readonly vault: UnlockedState; readonly change: VaultChange }
  /** One record saved (`record`) or gone (null), while `vault` is still open. */
  | {
      readonly kind: "record";
      readonly vault: UnlockedState;
      readonly id: string;
      readonly record: s.ItemRecord | null;
    }
  /** A page of the change feed, while `vault` is still open. */
  | {
      readonly kind: "changes";
      readonly vault: UnlockedState;
      readonly changes: readonly s.Change[];
      readonly revision: number;
    }
  /** Activity: the idle deadline moves (a deadline already passed locks instead). */
  | { readonly kind: "touch" }
  /** The idle check at `now`: a passed deadline locks the timer. */
  | { readonly kind: "idle"; readonly now: number }
  | { readonly kind: "auto-save"; readonly value: AutoSavePreference };

/** Applies changes in order; a local record with a higher version is newer and stays. */
export function applyChanges(records: Map<string, s.ItemRecord>, changes: readonly s.Change[]): void {
  for (const change of changes) {
    const local = records.get(change.id);
    if (local !== undefined && local.version > change.version) continue;
    if ("deleted" in change) records.delete(change.id);
    else records.set(change.id, change);
  }
}
