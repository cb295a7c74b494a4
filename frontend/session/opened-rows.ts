// List rows already opened from the open vault, so that a reload opens only the records that
// changed. They are plaintext: they live exactly as long as the open vault and go at a lock or wipe.
import type * as s from "../api/schemas";
import type { SharedEntry } from "./state";
import type { ItemSummary } from "./types";

export interface OpenedRow {
  /**
   * The own record or shared entry the row was opened from, the same object the vault holds: a row
   * costs no text of its own. One that differs from the vault's current one is opened again.
   */
  readonly from: s.ItemRecord | SharedEntry;
  /** Null for a record that does not open to a list row. */
  readonly summary: ItemSummary | null;
}

export interface OpenedList {
  readonly rows: Map<string, OpenedRow>;
  /** The summaries of `rows`, ordered by name: a reload merges its few new rows into them. */
  readonly sorted: ItemSummary[];
}

/** Whether two records hold the same seal of the same version. */
type Sealed = Pick<s.ItemRecord, "version" | "updatedAt" | "iv">;
export const sameSeal = (a: Sealed, b: Sealed): boolean =>
  a === b || (a.version === b.version && a.updatedAt === b.updatedAt && a.iv === b.iv);

const openedByVault = new WeakMap<object, OpenedList>();

export function openedList(vault: object): OpenedList {
  return openedByVault.get(vault) ?? { rows: new Map(), sorted: [] };
}

/** Replaces the list wholesale, so records gone from the vault leave nothing behind. */
export function keepOpenedList(vault: object, list: OpenedList): void {
  openedByVault.set(vault, list);
}

/** Also empties the list, for a listing that still holds it when the vault locks. */
export function dropOpenedRows(vault: object): void {
  const list = openedByVault.get(vault);
  list?.rows.clear();
  list?.sorted.splice(0);
  openedByVault.delete(vault);
}
