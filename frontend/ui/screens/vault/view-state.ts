// What the Vault and Teams tabs remember while the app layout lives: the search text (shared by both
// tabs), the kind tab and the section filter. It is forgotten when the vault locks or the user signs
// out; the sort order is the one choice kept across restarts, in local storage.
import { useCallback, useEffect, useSyncExternalStore } from "react";
import { localSettings, type ItemKind, type VaultSession, type VaultSort } from "../../../session";

export interface VaultView {
  readonly search: string;
  readonly kind: ItemKind;
  /** "all", "favorites", "health" (the Health view) or a section id. */
  readonly section: string;
  readonly sort: VaultSort;
}

interface ViewStore {
  view: VaultView;
  readonly listeners: Set<() => void>;
}

const stores = new WeakMap<VaultSession, ViewStore>();

function freshView(): VaultView {
  return { search: "", kind: "login", section: "all", sort: localSettings().vaultSort() };
}

function storeFor(session: VaultSession): ViewStore {
  let store = stores.get(session);
  if (store === undefined) {
    store = { view: freshView(), listeners: new Set() };
    stores.set(session, store);
  }
  return store;
}

/** Forgets the search, kind tab and section: every lock and sign-out starts the vault afresh. */
export function forgetVaultView(session: VaultSession): void {
  stores.delete(session);
}

function subscribe(store: ViewStore, listener: () => void): () => void {
  store.listeners.add(listener);
  return () => {
    store.listeners.delete(listener);
  };
}

function changeView(store: ViewStore, next: Partial<VaultView>): void {
  if (next.sort !== undefined && next.sort !== store.view.sort) localSettings().setVaultSort(next.sort);
  store.view = { ...store.view, ...next };
  for (const listener of store.listeners) listener();
}

export function useVaultView(session: VaultSession): [VaultView, (change: Partial<VaultView>) => void] {
  const store = storeFor(session);
  const view = useSyncExternalStore(
    useCallback((listener: () => void) => subscribe(store, listener), [store]),
    () => store.view,
  );
  const change = useCallback(
    (next: Partial<VaultView>) => {
      changeView(store, next);
    },
    [store],
  );
  // A tab leaves on a tab change (keep) or on a lock or sign-out (forget).
  useEffect(
    () => () => {
      if (session.status().state !== "unlocked") stores.delete(session);
    },
    [session],
  );
  return [view, change];
}
