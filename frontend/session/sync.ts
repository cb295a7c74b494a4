// Following the service's change feed. One run at a time, shared by every caller; a run reads at
// most `maxPages` pages so that a far-behind store catches up over several runs.
import type { SessionCore } from "./core";
import { isUnauthorized, mapFailure } from "./errors";
import { done, failed, type Outcome } from "./outcome";
import type { UnlockedState } from "./state";

export const maxPages = 20;
export const syncIntervalMs = 30_000;

async function pages(core: SessionCore, vault: UnlockedState, generation: number): Promise<Outcome | null> {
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
      return null;
    }
    core.apply({ kind: "changes", vault, changes: answer.data.changes, revision: answer.data.revision });
    if (!answer.data.more) return null;
  }
  return null;
}

async function run(core: SessionCore, vault: UnlockedState): Promise<Outcome> {
  const generation = core.generation;
  try {
    const stopped = await pages(core, vault, generation);
    if (stopped !== null) return stopped;
    if (!core.isCurrent(vault, generation)) return done;
    // A vault opened from the offline copy is online again from here.
    core.apply({ kind: "vault", vault, change: { syncedAt: core.deps.now(), offline: false } });
    await core.complete(vault, generation);
    return done;
  } catch {
    return failed("error");
  }
}

/** A synchronisation; non-forced runs are skipped within `syncIntervalMs` of the last one. */
export function runSync(core: SessionCore, force: boolean): Promise<Outcome> {
  core.computeStatus();
  const vault = core.state;
  if (vault.kind !== "unlocked") return Promise.resolve(done);
  if (!force && core.deps.now() - vault.syncedAt < syncIntervalMs) return Promise.resolve(done);
  void core.refreshAutoSave(vault.token);
  return core.syncOnce(vault, () => run(core, vault));
}
