// Following the service's change feed. One run at a time, shared by every caller; a run reads at
// most `maxPages` pages so that a far-behind store catches up over several runs.
import type { SessionCore } from "./core";
import { isUnauthorized, mapFailure } from "./errors";
import { done, failed, type Outcome } from "./outcome";
import type { UnlockedState } from "./state";

export const maxPages = 20;
export const syncIntervalMs = 30_000;

/** Null when every page was applied; `changed` tells whether any of them changed the own vault. */
async function pages(
  core: SessionCore,
  vault: UnlockedState,
  generation: number,
  changed: { value: boolean },
): Promise<Outcome | null> {
  const { api } = core.deps;
  for (let page = 0; page < maxPages; page++) {
    if (!core.isCurrent(vault, generation)) return done;
    const answer = await api.sync(vault.token, vault.revision);
    if (!core.isCurrent(vault, generation)) return done;
    if (!answer.ok) return isUnauthorized(answer) ? core.forcedSignOut(vault.token) : failed(mapFailure(answer));
    if (answer.data.reset) {
      const listing = await api.items(vault.token);
      if (!core.isCurrent(vault, generation)) return done;
      if (!listing.ok) return isUnauthorized(listing) ? core.forcedSignOut(vault.token) : failed(mapFailure(listing));
      const records = new Map(listing.data.items.map((record) => [record.id, record]));
      core.apply({ kind: "vault", vault, change: { records, revision: listing.data.revision } });
      changed.value = true;
      return null;
    }
    core.apply({ kind: "changes", vault, changes: answer.data.changes, revision: answer.data.revision });
    if (answer.data.changes.length > 0) changed.value = true;
    if (!answer.data.more) return null;
  }
  return null;
}

async function run(core: SessionCore, vault: UnlockedState, listeners: Set<() => void>): Promise<Outcome> {
  const generation = core.generation;
  try {
    const changed = { value: false };
    const stopped = await pages(core, vault, generation, changed);
    if (stopped !== null) return stopped;
    if (!core.isCurrent(vault, generation)) return done;
    // A vault opened from the offline copy is online again from here.
    core.apply({ kind: "vault", vault, change: { syncedAt: core.deps.now(), offline: false } });
    // The own items are the list's bulk: it can show them before the shared view, the folders and
    // the copy, which each wait for more of the service or the page.
    if (changed.value) for (const listener of listeners) callSafely(listener);
    await core.complete(vault, generation);
    return done;
  } catch {
    return failed("error");
  }
}

function callSafely(listener: () => void): void {
  try {
    listener();
  } catch {
    // A screen's failing listener must not stop the synchronisation.
  }
}

// Callers that join a running synchronisation are told of its own-vault changes too.
const listenersByRun = new WeakMap<Promise<Outcome>, Set<() => void>>();

/**
 * A synchronisation; non-forced runs are skipped within `syncIntervalMs` of the last one.
 * `ownChanged` is called once the own items that changed are in the vault, before the rest of the run.
 */
export function runSync(core: SessionCore, force: boolean, ownChanged?: () => void): Promise<Outcome> {
  core.computeStatus();
  const vault = core.state;
  if (vault.kind !== "unlocked") return Promise.resolve(done);
  if (!force && core.deps.now() - vault.syncedAt < syncIntervalMs) return Promise.resolve(done);
  void core.refreshAutoSave(vault.token);
  const listeners = new Set<() => void>();
  const running = core.syncOnce(vault, () => run(core, vault, listeners));
  const joined = listenersByRun.get(running) ?? listeners;
  listenersByRun.set(running, joined);
  if (ownChanged !== undefined) joined.add(ownChanged);
  return running;
}
