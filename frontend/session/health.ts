// The vault's health, judged on the device. Each login is judged as the list opens it (the password
// goes no further than its estimate and keyed digest), so once the whole vault is open only the
// grouping is left. Rows judged are kept while the vault is open, with the digest key made for this
// open vault; both go at a lock or wipe. Whatever runs here pauses often, so the page paints.
import type * as s from "../api/schemas";
import type { ItemPayload } from "../crypto/items";
import {
  healthReportSteps,
  healthRow,
  newDigestKey,
  type DigestKey,
  type HealthReport,
  type HealthRow,
} from "../health";
import type { SessionCore } from "./core";
import { openConcurrently, openOwn, openShared, openVaultNow } from "./items";
import { sameSeal } from "./opened-rows";
import type { SharedEntry, UnlockedState } from "./state";

/** Records opened between two pauses when the list has not judged them. */
export const healthChunk = 200;

/** The page's thread is given back after this long: well within a frame. */
const sliceMs = 8;

interface Judged {
  /** The record judged, the same object the vault holds: a row keeps no text of its own for it. */
  readonly from: s.ItemRecord | s.SharedItemRecord;
  readonly row: HealthRow | null;
}

interface HealthCache {
  readonly key: DigestKey;
  rows: Map<string, Judged>;
}

const cacheByVault = new WeakMap<object, Promise<HealthCache>>();

function cacheFor(vault: UnlockedState): Promise<HealthCache> {
  let cache = cacheByVault.get(vault);
  if (cache === undefined) {
    cache = newDigestKey().then((key) => ({ key, rows: new Map() }));
    cacheByVault.set(vault, cache);
  }
  return cache;
}

export function dropHealth(vault: object): void {
  const cache = cacheByVault.get(vault);
  cacheByVault.delete(vault);
  void cache?.then((kept) => kept.rows.clear());
}

const pause = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/** Pauses once the current slice of the page's time is used up. */
function slicer(): () => Promise<void> {
  let start = performance.now();
  return async () => {
    if (performance.now() - start < sliceMs) return;
    await pause();
    start = performance.now();
  };
}

/** Where a record is judged from; a record with another seal is judged again. */
interface HealthSource {
  /** The record's id for an own item; collection and id for a shared one (ids hold no ":"). */
  readonly key: string;
  readonly from: s.ItemRecord | s.SharedItemRecord;
}

export function ownSource(record: s.ItemRecord): HealthSource {
  return { key: record.id, from: record };
}

/** Null for a shared item this person may not edit: it is left out of the view. */
export function sharedSource(entry: SharedEntry): HealthSource | null {
  if (entry.permission === "READ") return null;
  return { key: `${entry.collectionId}:${entry.record.id}`, from: entry.record };
}

async function judge(cache: HealthCache, source: HealthSource, payload: ItemPayload | null): Promise<Judged> {
  const { from } = source;
  const row = payload === null ? null : await healthRow(cache.key, from.id, payload, from.updatedAt);
  return { from, row };
}

/**
 * Judges a record the list has just opened, so the view never opens it again. Nothing is kept for
 * a vault that closed meanwhile.
 */
export async function judgeOpened(
  core: SessionCore,
  vault: UnlockedState,
  source: HealthSource | null,
  payload: ItemPayload,
): Promise<void> {
  if (source === null || !core.isCurrent(vault)) return;
  const cache = await cacheFor(vault);
  const judged = await judge(cache, source, payload);
  if (core.isCurrent(vault)) cache.rows.set(source.key, judged);
}

interface Pending {
  readonly source: HealthSource;
  readonly open: () => Promise<ItemPayload | null>;
}

/** Own items and the shared ones this person may edit; null when no vault is open or it locked meanwhile. */
export async function vaultHealth(core: SessionCore): Promise<HealthReport | null> {
  const vault = await openVaultNow(core);
  if (vault === null) return null;
  const cache = await cacheFor(vault);
  if (!core.isCurrent(vault)) return null;
  const slice = slicer();
  const rows = new Map<string, Judged>();
  const pending: Pending[] = [];
  const keep = (source: HealthSource, open: () => Promise<ItemPayload | null>): void => {
    const known = cache.rows.get(source.key);
    if (known !== undefined && sameSeal(known.from, source.from)) rows.set(source.key, known);
    else pending.push({ source, open });
  };
  let seen = 0;
  const step = async (): Promise<boolean> => {
    if (++seen % 256 === 0) await slice();
    return core.isCurrent(vault);
  };
  for (const record of vault.records.values()) {
    keep(ownSource(record), () => openOwn(core, vault, record));
    if (!(await step())) return null;
  }
  for (const entry of vault.shared.values()) {
    const source = sharedSource(entry);
    if (source !== null) keep(source, () => openShared(core, entry));
    if (!(await step())) return null;
  }
  // Only what the list has not judged (a record changed meanwhile, a share made editable) is opened.
  for (let n = 0; n < pending.length; n += healthChunk) {
    if (n > 0) await pause();
    if (!core.isCurrent(vault)) return null;
    const part = pending.slice(n, n + healthChunk);
    const judged = await openConcurrently(part, async ({ source, open }) =>
      judge(cache, source, core.isCurrent(vault) ? await open() : null),
    );
    if (!core.isCurrent(vault)) return null;
    part.forEach(({ source }, i) => {
      const next = judged[i];
      if (next !== undefined) rows.set(source.key, next);
    });
  }
  // Replaced whole, so items gone from the vault leave nothing behind.
  cache.rows = rows;
  const judgedRows: HealthRow[] = [];
  for (const { row } of rows.values()) if (row !== null) judgedRows.push(row);
  const steps = healthReportSteps(judgedRows, core.deps.now());
  for (;;) {
    const step = steps.next();
    if (step.done === true) return core.isCurrent(vault) ? step.value : null;
    await slice();
    if (!core.isCurrent(vault)) return null;
  }
}
