// List rows already opened from the open vault, so that a reload opens only the records that
// changed. They are plaintext: they live exactly as long as the open vault and go at a lock or wipe.
import type { ItemSummary } from "./types";

export interface OpenedRow {
  /** What the row was opened from; a record whose stamp differs is opened again. */
  readonly stamp: string;
  /** Null for a record that does not open to a list row. */
  readonly summary: ItemSummary | null;
}

const openedByVault = new WeakMap<object, Map<string, OpenedRow>>();

export function openedRows(vault: object): ReadonlyMap<string, OpenedRow> {
  return openedByVault.get(vault) ?? new Map<string, OpenedRow>();
}

/** Replaces the rows wholesale, so records gone from the vault leave nothing behind. */
export function keepOpenedRows(vault: object, rows: Map<string, OpenedRow>): void {
  openedByVault.set(vault, rows);
}

export function dropOpenedRows(vault: object): void {
  openedByVault.get(vault)?.clear();
  openedByVault.delete(vault);
}
