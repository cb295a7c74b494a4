// The tab's data from the session: summaries, sections and shared vaults, loaded when the tab shows,
// again after every change, and after a forced synchronisation every 60 seconds.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { Folder, ItemSummary, SessionStatus, SharedVault, VaultSession } from "../../../session";

export const refreshIntervalMs = 60_000;

/** Rows opened before the rest when the list shows newest first: more than the tallest window shows. */
export const firstScreenRows = 60;

export interface VaultData {
  /** Null until the first load. */
  readonly items: readonly ItemSummary[] | null;
  /** False while `items` holds only the first rows of a vault still being opened. */
  readonly complete: boolean;
  readonly sections: readonly Folder[];
  readonly sharedVaults: readonly SharedVault[];
}

interface Options {
  readonly session: VaultSession;
  readonly showStatus: (status: SessionStatus) => void;
  readonly setSharedVaultCount: (count: number) => void;
  /** The list shows newest first: its top rows can be shown before the whole vault is open. */
  readonly newestFirst?: boolean;
}

function sameRows(shown: readonly ItemSummary[] | null, next: readonly ItemSummary[]): boolean {
  return shown !== null && shown.length === next.length && shown.every((row, n) => row === next[n]);
}

export function useVaultData({ session, showStatus, setSharedVaultCount, newestFirst = false }: Options): {
  data: VaultData;
  reload: () => Promise<void>;
  setSections: (sections: readonly Folder[]) => void;
} {
  const [data, setData] = useState<VaultData>({ items: null, complete: false, sections: [], sharedVaults: [] });
  const latest = useRef(0);
  const live = useRef(true);
  // Read when a load starts: a change of order alone loads nothing.
  const newest = useRef(newestFirst);
  useLayoutEffect(() => {
    newest.current = newestFirst;
  });
  const reload = useCallback(async () => {
    const load = ++latest.current;
    // Only the newest load is shown: an older one may finish after it.
    const current = () => live.current && load === latest.current;
    const first = newest.current
      ? {
          newest: firstScreenRows,
          shown: (items: ItemSummary[]) => {
            if (current())
              setData((shown) => ({ ...shown, items, complete: false, sharedVaults: session.sharedVaults() }));
          },
        }
      : undefined;
    const [items, sections] = await Promise.all([session.items(first), session.sections()]);
    if (!current()) return;
    const sharedVaults = session.sharedVaults();
    // The same rows keep their array, so a reload that changed nothing sorts and filters nothing again.
    setData((shown) => ({
      items: shown.complete && sameRows(shown.items, items) ? shown.items : items,
      complete: true,
      sections,
      sharedVaults,
    }));
    setSharedVaultCount(sharedVaults.length);
    showStatus(session.status());
  }, [session, showStatus, setSharedVaultCount]);

  useEffect(() => {
    live.current = true;
    void reload();
    const timer = setInterval(() => {
      // The own items that changed are shown as soon as they are in; the rest of the run follows.
      const ownChanged = () => {
        if (live.current) void reload();
      };
      void session.sync(true, ownChanged).then(async (result) => {
        if (!live.current) return;
        showStatus(result.status);
        // A failed run leaves the shown data as it was; the next tick tries again.
        if (result.error === undefined) await reload();
      });
    }, refreshIntervalMs);
    return () => {
      live.current = false;
      clearInterval(timer);
    };
  }, [session, reload, showStatus]);

  const setSections = useCallback((sections: readonly Folder[]) => {
    setData((current) => ({ ...current, sections }));
  }, []);
  return { data, reload, setSections };
}
