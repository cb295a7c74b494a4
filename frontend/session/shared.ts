// Shared collections: loading the shared view, and saving and deleting items in collections.
// A load never reports anything and never signs the user out; whatever fails keeps the view
// there was, or leaves one collection out.
import type * as s from "../api/schemas";
import type { ApiFailure } from "../api/transport";
import type { ItemPayload } from "../crypto/items";
import type { SessionCore, SharedCollectionSteps } from "./core";
import { conflictStep, sealedItemBody, writeFailure } from "./items";
import type { CollectionEntry, SharedEntry, UnlockedState } from "./state";
import type { ItemWriteResult, SharedVault } from "./types";

interface SharedView {
  readonly vaults: CollectionEntry[];
  readonly shared: Map<string, SharedEntry>;
}

/** The view described by `listing`, or null when the private key does not open. */
async function openView(core: SessionCore, vault: UnlockedState, listing: s.SharedListing): Promise<SharedView | null> {
  const view: SharedView = { vaults: [], shared: new Map() };
  const { keys, userId } = listing;
  if (keys === null) return view;
  const { sharing, base64ToBytes } = core.deps;
  let privateKey;
  let publicKey: Uint8Array;
  try {
    publicKey = base64ToBytes(keys.publicKey);
    privateKey = await sharing.unlockPrivateKey(vault.vaultKey, userId, {
      publicKey,
      encryptedPrivateKey: base64ToBytes(keys.encryptedPrivateKey),
      privateKeyIv: base64ToBytes(keys.privateKeyIv),
      privateKeyTag: base64ToBytes(keys.privateKeyTag),
    });
  } catch {
    return null;
  }
  for (const collection of listing.collections) {
    // One collection is one unit: nothing of it is added unless its key and name both open.
    try {
      const { seal } = collection;
      const key = await sharing.openSealedKey(
        privateKey,
        publicKey,
        {
          ephemeralPublicKey: base64ToBytes(seal.ephemeralPublicKey),
          iv: base64ToBytes(seal.keyIv),
          ciphertext: base64ToBytes(seal.sealedKey),
          tag: base64ToBytes(seal.keyTag),
        },
        sharing.collectionKeyContext(collection.id, userId, seal.keyVersion),
      );
      const name = await sharing.openCollectionName(key, collection.id, {
        encryptedName: base64ToBytes(collection.encryptedName),
        nameIv: base64ToBytes(collection.nameIv),
        nameTag: base64ToBytes(collection.nameTag),
      });
      const permission = collection.permission ?? "READ";
      const { id, keyVersion } = collection;
      view.vaults.push({ id, name, key, keyVersion, permission });
      for (const record of collection.items) {
        // Later collections win; ids are kept in lower case, as every lookup makes them.
        view.shared.set(record.id.toLowerCase(), {
          collectionId: id,
          collectionName: name,
          key,
          record,
          keyVersion,
          permission,
        });
      }
    } catch {
      continue;
    }
  }
  return view;
}

async function load(core: SessionCore, vault: UnlockedState, generation: number): Promise<void> {
  try {
    const answer = await core.deps.api.shared(vault.token);
    if (!answer.ok || !core.isCurrent(vault, generation)) return;
    const view = await openView(core, vault, answer.data);
    if (view === null || !core.isCurrent(vault, generation)) return;
    core.apply({ kind: "vault", vault, change: { vaults: view.vaults, shared: view.shared } });
  } catch {
    // The previous view stays.
  }
}

const editable = (entry: { readonly permission: string }): boolean => entry.permission !== "READ";

const reload = (core: SessionCore, vault: UnlockedState): Promise<void> => load(core, vault, core.generation);

/** Conflicts (and a replaced collection key) go through the conflict step; a withdrawn permission reloads. */
async function sharedWriteFailure(
  core: SessionCore,
  vault: UnlockedState,
  itemId: string,
  answer: ApiFailure,
): Promise<ItemWriteResult> {
  if (answer.status === 409 && (answer.code === "version_conflict" || answer.code === "stale_key")) {
    return conflictStep(core, vault, itemId);
  }
  if (answer.status === 403 && answer.code === "forbidden") {
    await reload(core, vault);
    return { ok: false, error: "read_only" };
  }
  return writeFailure(core, vault, answer);
}

async function save(
  core: SessionCore,
  vault: UnlockedState,
  collectionId: string,
  itemId: string,
  payload: ItemPayload,
  baseVersion: number,
): Promise<ItemWriteResult> {
  const wanted = collectionId.toLowerCase();
  const entry = vault.vaults.find((candidate) => candidate.id.toLowerCase() === wanted);
  if (entry === undefined) return { ok: false, error: "not_found" };
  if (!editable(entry)) return { ok: false, error: "read_only" };
  const { deps } = core;
  const sealed = await deps.sharing.sealSharedItem(entry.key, entry.id, itemId, payload);
  const answer = await deps.api.putSharedItem(vault.token, entry.id, itemId, {
    ...sealedItemBody(core, sealed, baseVersion),
    keyVersion: entry.keyVersion,
  });
  if (!answer.ok) return sharedWriteFailure(core, vault, itemId, answer);
  core.touchTimer();
  await reload(core, vault);
  return { ok: true, id: itemId };
}

async function remove(
  core: SessionCore,
  vault: UnlockedState,
  entry: SharedEntry,
  baseVersion: number,
): Promise<ItemWriteResult> {
  if (!editable(entry)) return { ok: false, error: "read_only" };
  const id = entry.record.id;
  const answer = await core.deps.api.deleteSharedItem(vault.token, entry.collectionId, id, baseVersion);
  if (!answer.ok && !(answer.status === 404 && answer.code === "not_found"))
    return sharedWriteFailure(core, vault, id, answer);
  core.touchTimer();
  await reload(core, vault);
  return { ok: true, id };
}

export const sharedCollectionSteps: SharedCollectionSteps = { load, save, remove };

/** The collections of the open vault in listing order; empty in any other state. */
export function sharedVaults(core: SessionCore): SharedVault[] {
  core.computeStatus();
  const state = core.state;
  if (state.kind !== "unlocked") return [];
  return state.vaults.map((entry) => ({ id: entry.id, name: entry.name, editable: editable(entry) }));
}
