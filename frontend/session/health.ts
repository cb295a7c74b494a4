// The vault's health, judged on the device. Rows judged before are kept while the vault is open (so
// a save judges one item again, not all) together with the digest key made for this open vault;
// both go at a lock or wipe. Opening runs in chunks with a pause between them, so the page paints.
import type * as s from "../api/schemas";
import { healthReport, healthRow, newDigestKey, type DigestKey, type HealthReport, type HealthRow } from "../health";
import type { SessionCore } from "./core";
import { openConcurrently, openOwn, openShared, openVaultNow } from "./items";
import type { SharedEntry, UnlockedState } from "./state";

/** Records judged between two pauses: a few milliseconds of the page's time. */
export const healthChunk = 200;

interface Judged {
  readonly stamp: string;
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

interface Pending {
  readonly key: string;
  readonly stamp: string;
  readonly judge: () => Promise<HealthRow | null>;
}

const asObject = (value: unknown): Readonly<Record<string, unknown>> | null =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

function pendingOwn(core: SessionCore, vault: UnlockedState, cache: HealthCache, record: s.ItemRecord): Pending {
  return {
    key: `own:${record.id}`,
    stamp: `${String(record.version)}:${record.updatedAt}:${record.iv}`,
    judge: async () => {
      const payload = asObject(await openOwn(core, vault, record));
      return payload === null ? null : healthRow(cache.key, record.id, payload, record.updatedAt);
    },
  };
}

function pendingShared(core: SessionCore, cache: HealthCache, entry: SharedEntry): Pending {
  const { id, version, updatedAt, iv } = entry.record;
  return {
    key: `shared:${entry.collectionId}:${id}`,
    stamp: `${String(version)}:${updatedAt}:${iv}`,
    judge: async () => {
      const payload = asObject(await openShared(core, entry));
      return payload === null ? null : healthRow(cache.key, id, payload, updatedAt);
    },
  };
}

/** Own items and the shared ones this person may edit; null when no vault is open or it locked meanwhile. */
export async function vaultHealth(core: SessionCore): Promise<HealthReport | null> {
  const vault = await openVaultNow(core);
  if (vault === null) return null;
  const cache = await cacheFor(vault);
  if (!core.isCurrent(vault)) return null;
  const rows = new Map<string, Judged>();
  const pending: Pending[] = [];
  const keep = (next: Pending): void => {
    const known = cache.rows.get(next.key);
    if (known?.stamp === next.stamp) rows.set(next.key, known);
    else pending.push(next);
  };
  for (const record of vault.records.values()) keep(pendingOwn(core, vault, cache, record));
  for (const entry of vault.shared.values()) {
    if (entry.permission !== "READ") keep(pendingShared(core, cache, entry));
  }
  for (let n = 0; n < pending.length; n += healthChunk) {
    if (n > 0) await pause();
    const part = pending.slice(n, n + healthChunk);
    const judged = await openConcurrently(part, (next) =>
      core.isCurrent(vault) ? next.judge() : Promise.resolve(null),
    );
    if (!core.isCurrent(vault)) return null;
    part.forEach((next, i) => rows.set(next.key, { stamp: next.stamp, row: judged[i] ?? null }));
  }
  // Replaced whole, so items gone from the vault leave nothing behind.
  cache.rows = rows;
  const judgedRows: HealthRow[] = [];
  for (const { row } of rows.values()) if (row !== null) judgedRows.push(row);
  return healthReport(judgedRows, core.deps.now());
}
