// The tab's data from the session: summaries, sections and shared vaults, loaded when the tab shows,
// again after every change, and after a forced synchronisation every 60 seconds.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Folder, ItemSummary, SessionStatus, SharedVault, VaultSession } from "../../../session";

export const refreshIntervalMs = 60_000;

export interface VaultData {
  /** Null until the first load. */
  readonly items: readonly ItemSummary[] | null;
  readonly sections: readonly Folder[];
  readonly sharedVaults: readonly SharedVault[];
}

interface Options {
  readonly session: VaultSession;
  readonly showStatus: (status: SessionStatus) => void;
  readonly setSharedVaultCount: (count: number) => void;
}

export function useVaultData({ session, showStatus, setSharedVaultCount }: Options): {
  data: VaultData;
  reload: () => Promise<void>;
  setSections: (sections: readonly Folder[]) => void;
} {
  const [data, setData] = useState<VaultData>({ items: null, sections: [], sharedVaults: [] });
  const latest = useRef(0);
  const live = useRef(true);
  const reload = useCallback(async () => {
    const load = ++latest.current;
    const [items, sections] = await Promise.all([session.items(), session.sections()]);
    // Only the newest load is shown: an older one may finish after it.
    if (!live.current || load !== latest.current) return;
    const sharedVaults = session.sharedVaults();
    setData({ items, sections, sharedVaults });
    setSharedVaultCount(sharedVaults.length);
    showStatus(session.status());
  }, [session, showStatus, setSharedVaultCount]);

  useEffect(() => {
    live.current = true;
    void reload();
    const timer = setInterval(() => {
      void session.sync(true).then(async (result) => {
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
