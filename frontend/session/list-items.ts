// The list of the open vault. Rows opened before are kept while the vault is open, so a reload opens
// only the records that changed and merges their rows into the kept order. A first open can hand
// out the newest rows before the rest: what the date order shows first paints while the rest opens.
// Names and importance are sealed in the payloads, so no part of the vault tells which rows come
// first in those orders: a list in them paints once every record is open.
import type * as s from "../api/schemas";
import type { SessionCore } from "./core";
import { judgeOpened, ownSource, sharedSource } from "./health";
import { asListPayload, byName, toSummary } from "./listing";
import { keepOpenedList, openedList, sameSeal, type OpenedRow } from "./opened-rows";
import { placeEachUpTo, placeOf } from "./sorted-place";
import type { SharedEntry, UnlockedState } from "./state";
import { openConcurrently, openOwn, openShared, openVaultNow } from "./items";
import type { FirstRows, ItemSummary } from "./types";

/** Records opened between two sorts: small enough that sorting one chunk never holds the page long. */
export const chunkSize = 500;

interface Pending {
  readonly key: string;
  readonly from: OpenedRow["from"];
  readonly updatedAt: string;
  readonly open: () => Promise<ItemSummary | null>;
}

/** Merges two lists ordered by name into one. */
export function mergeByName(a: readonly ItemSummary[], b: readonly ItemSummary[]): ItemSummary[] {
  if (a.length === 0) return b.slice();
  if (b.length === 0) return a.slice();
  const out = new Array<ItemSummary>(a.length + b.length);
  let i = 0;
  let j = 0;
  let o = 0;
  while (i < a.length && j < b.length) {
    const left = a[i] as ItemSummary;
    const right = b[j] as ItemSummary;
    if (byName(right, left) < 0) {
      out[o++] = right;
      j++;
    } else {
      out[o++] = left;
      i++;
    }
  }
  while (i < a.length) out[o++] = a[i++] as ItemSummary;
  while (j < b.length) out[o++] = b[j++] as ItemSummary;
  return out;
}

/** `kept` with a few sorted `added` rows put in their places: k·log(n) comparisons, not n. */
export function insertByName(kept: readonly ItemSummary[], added: readonly ItemSummary[]): ItemSummary[] {
  if (added.length > placeEachUpTo) return mergeByName(kept, added);
  const out = kept.slice();
  // In order, so that rows with equal names keep the order a merge gives them.
  for (const row of added) out.splice(placeOf(out, row, byName), 0, row);
  return out;
}

/** Merges lists ordered by name pairwise: n·log(k) comparisons instead of sorting everything again. */
function mergeAll(lists: ItemSummary[][]): ItemSummary[] {
  let level = lists.filter((list) => list.length > 0);
  // A reload's few changed rows into the kept list.
  if (level.length === 2 && lists[0] === level[0])
    return insertByName(level[0] as ItemSummary[], level[1] as ItemSummary[]);
  while (level.length > 1) {
    const next: ItemSummary[][] = [];
    for (let n = 0; n < level.length; n += 2) {
      const pair = level[n + 1];
      next.push(pair === undefined ? (level[n] as ItemSummary[]) : mergeByName(level[n] as ItemSummary[], pair));
    }
    level = next;
  }
  return level[0] ?? [];
}

const newestFirst = (a: Pending, b: Pending): number =>
  a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0;

/**
 * How many of `newest` (newest first) to open before the rest: at least `wanted`, and every record
 * as new as the last of them, so that no record opened later can sort above one already shown.
 */
function firstPart(newest: readonly Pending[], wanted: number): number {
  let end = Math.min(wanted, newest.length);
  const last = newest[end - 1]?.updatedAt;
  while (end < newest.length && newest[end]?.updatedAt === last) end++;
  return end;
}

const editable = (entry: SharedEntry): boolean => entry.permission !== "READ";

function pendingOwn(core: SessionCore, vault: UnlockedState, record: s.ItemRecord): Pending {
  const open = async (): Promise<ItemSummary | null> => {
    const payload = await openOwn(core, vault, record);
    // Judged now, while its password is open anyway: the Health view then opens nothing again.
    if (payload !== null) await judgeOpened(core, vault, ownSource(record), payload);
    const fields = payload === null ? null : asListPayload(payload);
    if (fields === null) return null;
    const { id, version, updatedAt } = record;
    return toSummary(fields, { id, version, updatedAt, vault: null, editable: true });
  };
  return { key: record.id, from: record, updatedAt: record.updatedAt, open };
}

function pendingShared(core: SessionCore, vault: UnlockedState, entry: SharedEntry, key: string): Pending {
  const { id, version, updatedAt } = entry.record;
  const open = async (): Promise<ItemSummary | null> => {
    const payload = await openShared(core, entry);
    if (payload !== null) await judgeOpened(core, vault, sharedSource(entry), payload);
    const fields = payload === null ? null : asListPayload(payload);
    if (fields === null) return null;
    return toSummary(fields, { id, version, updatedAt, vault: entry.collectionName, editable: editable(entry) });
  };
  return { key, from: entry, updatedAt, open };
}

export async function listItems(core: SessionCore, first?: FirstRows): Promise<ItemSummary[]> {
  const vault = await openVaultNow(core);
  if (vault === null) return [];
  const before = openedList(vault);
  const rows = new Map<string, OpenedRow>();
  const reused = new Set<ItemSummary>();
  const pending: Pending[] = [];
  // A row is opened again only when its record changed: a new seal always brings a new IV.
  const known = (key: string, same: (from: OpenedRow["from"]) => boolean): boolean => {
    const row = before.rows.get(key);
    if (row === undefined || !same(row.from)) return false;
    rows.set(key, row);
    if (row.summary !== null) reused.add(row.summary);
    return true;
  };
  // Own rows are keyed by the record's own id text; a shared row's key holds a ":", which no id does.
  for (const record of vault.records.values()) {
    if (!known(record.id, (from) => !("key" in from) && sameSeal(from, record)))
      pending.push(pendingOwn(core, vault, record));
  }
  for (const entry of vault.shared.values()) {
    const key = `${entry.collectionId}:${entry.record.id}`;
    const same = (from: OpenedRow["from"]) =>
      "key" in from &&
      sameSeal(from.record, entry.record) &&
      from.collectionName === entry.collectionName &&
      from.permission === entry.permission;
    if (!known(key, same)) pending.push(pendingShared(core, vault, entry, key));
  }
  if (pending.length === 0 && rows.size === before.rows.size) return before.sorted.slice();

  const kept = reused.size === before.sorted.length ? before.sorted : before.sorted.filter((row) => reused.has(row));
  const sortedParts: ItemSummary[][] = [kept];
  /** Opens `part`, noting every outcome; false when the vault closed meanwhile. */
  const openPart = async (part: readonly Pending[]): Promise<boolean> => {
    // A lock meanwhile ends the remaining opens early.
    const opened = await openConcurrently(part, (source) =>
      core.isCurrent(vault) ? source.open() : Promise.resolve(null),
    );
    if (!core.isCurrent(vault)) return false;
    const summaries: ItemSummary[] = [];
    part.forEach((source, n) => {
      const summary = opened[n] ?? null;
      rows.set(source.key, { from: source.from, summary });
      if (summary !== null) summaries.push(summary);
    });
    sortedParts.push(summaries.sort(byName));
    return true;
  };

  let rest = pending;
  if (first !== undefined && pending.length > first.newest) {
    const newest = pending.slice().sort(newestFirst);
    const early = firstPart(newest, first.newest);
    if (early < newest.length) {
      // A list opened from a vault that was locked meanwhile is not handed out, nor kept.
      if (!(await openPart(newest.slice(0, early)))) return [];
      rest = newest.slice(early);
      first.shown(mergeAll(sortedParts).slice());
    }
  }
  for (let n = 0; n < rest.length; n += chunkSize) {
    if (!(await openPart(rest.slice(n, n + chunkSize)))) return [];
  }
  const sorted = mergeAll(sortedParts);
  keepOpenedList(vault, { rows, sorted });
  return sorted.slice();
}
