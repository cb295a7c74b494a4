// Benchmark of the open vault: from the end of the key derivation at unlock to the first complete
// list, and one more list on the open vault. Runs wherever a session can be built (Node, the
// web view); it prints nothing itself.
import { newItemId } from "../crypto/ids";
import { openItem, sealItem } from "../crypto/items";
import type { DerivedKeys, KdfParams } from "../crypto/kdf";
import type { DataKey } from "../crypto/keys";
import { openConcurrently } from "./items";
import type { VaultDeps, VaultSession } from "./types";
import { median } from "../crypto/bench";

/** Wraps `deriveKeys` to note when the last derivation finished. */
export function timedDeriveKeys(derive: VaultDeps["deriveKeys"]): {
  deriveKeys: VaultDeps["deriveKeys"];
  derivedAt: () => number;
} {
  let last = Number.NaN;
  return {
    deriveKeys: async (password: string, salt: Uint8Array, params: KdfParams): Promise<DerivedKeys> => {
      const keys = await derive(password, salt, params);
      last = performance.now();
      return keys;
    },
    derivedAt: () => last,
  };
}

export interface SessionBenchOptions {
  /** Lists taken on the open vault after the first; default 5. */
  readonly relists?: number;
  /** Goals the figures are set against; defaults 1000 ms and 150 ms. */
  readonly openGoalMs?: number;
  readonly relistGoalMs?: number;
}

export interface SessionBenchResult {
  readonly items: number;
  /** Whole `unlock`, key derivation included. */
  readonly unlockMs: number;
  /** From the end of the key derivation to the first complete `items` list. */
  readonly openToListMs: number;
  /** The part of it until `unlock` returned: vault-key fetch, unwrap, item fetch and the loads after. */
  readonly openMs: number;
  /** The part of it in the first `items` call. */
  readonly firstListMs: number;
  readonly relistMs: readonly number[];
  readonly relistMedianMs: number;
  /** The same number of bare `openItem` calls under a throwaway key, in the same lanes, in this process. */
  readonly referenceOpenMs: number;
  /** Re-list over the reference: what the session adds to the cryptography's own cost. */
  readonly relistOverReference: number;
  /** Figure divided by its goal: below 1 meets it. */
  readonly openRatio: number;
  readonly relistRatio: number;
}

/** The floor of a list: opening `count` small records with nothing else around it. */
async function referenceOpen(count: number): Promise<number> {
  const key = (await crypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, false, [
    "encrypt",
    "decrypt",
  ])) as DataKey;
  const sealed = await Promise.all(
    Array.from({ length: count }, (_, n) =>
      sealItem(key, newItemId(), { name: `Item ${n}`, username: `user${n}@example.test` }),
    ),
  );
  const start = performance.now();
  await openConcurrently(sealed, (item) => openItem(key, item));
  return performance.now() - start;
}

/** `session` must be locked, built with the `deriveKeys` of `timedDeriveKeys`, its items at the service. */
export async function runSessionBench(
  session: VaultSession,
  password: string,
  derivedAt: () => number,
  options: SessionBenchOptions = {},
): Promise<SessionBenchResult> {
  if (session.status().state !== "locked") throw new Error("the benchmark starts from a locked session");
  const start = performance.now();
  const unlocked = await session.unlock(password);
  if (unlocked.error !== undefined) throw new Error(`unlock failed: ${unlocked.error}`);
  const opened = performance.now();
  const rows = await session.items();
  const listed = performance.now();
  const relistMs: number[] = [];
  for (let i = 0; i < (options.relists ?? 5); i++) {
    const t = performance.now();
    await session.items();
    relistMs.push(performance.now() - t);
  }
  const openToListMs = listed - derivedAt();
  const relistMedianMs = median(relistMs);
  const referenceOpenMs = await referenceOpen(rows.length);
  return {
    items: rows.length,
    unlockMs: listed - start,
    openToListMs,
    openMs: opened - derivedAt(),
    firstListMs: listed - opened,
    relistMs,
    relistMedianMs,
    referenceOpenMs,
    relistOverReference: relistMedianMs / referenceOpenMs,
    openRatio: openToListMs / (options.openGoalMs ?? 1000),
    relistRatio: relistMedianMs / (options.relistGoalMs ?? 150),
  };
}
