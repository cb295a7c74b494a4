// Reading, saving and deleting items of the open vault (the list is in list-items). Every item read
// opens its sealed record again, and every write checks that the vault it started with is still open.
import type * as s from "../api/schemas";
import type { ApiFailure } from "../api/transport";
import type { SealedItemBody } from "../api/client";
import type { ItemPayload, SealedItem } from "../crypto/items";
import type { SessionCore } from "./core";
import { isConflict, isUnauthorized, mapFailure } from "./errors";
import { asPayload } from "./listing";
import type { SharedEntry, UnlockedState } from "./state";
import { runSync } from "./sync";
import type { ItemDetail, ItemWriteResult, SessionError } from "./types";

export const maxItemName = 200;

/** The open vault after the pending transitions, or null. */
export async function openVaultNow(core: SessionCore): Promise<UnlockedState | null> {
  await core.ready;
  core.computeStatus();
  return core.state.kind === "unlocked" ? core.state : null;
}

interface SealedBytes {
  readonly id: string;
  readonly iv: Uint8Array;
  readonly ciphertext: Uint8Array;
  readonly tag: Uint8Array;
}

// Decoded for each open and never kept: a reload opens only changed records (the opened rows), so
// a cache of every record's bytes would hold a second copy of the vault for nothing.
function sealedBytes(core: SessionCore, record: s.ItemRecord | s.SharedItemRecord): SealedBytes {
  const { base64ToBytes } = core.deps;
  return {
    id: record.id,
    iv: base64ToBytes(record.iv),
    ciphertext: base64ToBytes(record.ciphertext),
    tag: base64ToBytes(record.tag),
  };
}

/** A sealed item as the service stores it: every part in base64, with the version the write starts from. */
export function sealedItemBody(core: SessionCore, sealed: SealedItem, baseVersion: number): SealedItemBody {
  const { bytesToBase64 } = core.deps;
  return {
    ciphertext: bytesToBase64(sealed.ciphertext),
    iv: bytesToBase64(sealed.iv),
    tag: bytesToBase64(sealed.tag),
    encryptedName: bytesToBase64(sealed.encryptedName),
    nameIv: bytesToBase64(sealed.nameIv),
    nameTag: bytesToBase64(sealed.nameTag),
    baseVersion,
  };
}

export async function openOwn(
  core: SessionCore,
  vault: UnlockedState,
  record: s.ItemRecord,
): Promise<ItemPayload | null> {
  try {
    return asPayload(await core.deps.openItem(vault.vaultKey, sealedBytes(core, record)));
  } catch {
    return null;
  }
}

export async function openShared(core: SessionCore, entry: SharedEntry): Promise<ItemPayload | null> {
  try {
    return asPayload(
      await core.deps.sharing.openSharedItem(entry.key, entry.collectionId, sealedBytes(core, entry.record)),
    );
  } catch {
    return null;
  }
}

/**
 * Runs `open` over every value, `lanes` at a time, keeping the order. Tens of thousands of
 * decryptions started at once queue up in the engine and finish later than a few dozen lanes do.
 */
export async function openConcurrently<T, R>(
  values: readonly T[],
  open: (value: T) => Promise<R>,
  lanes = 32,
): Promise<R[]> {
  const results = new Array<R>(values.length);
  let next = 0;
  const lane = async (): Promise<void> => {
    while (next < values.length) {
      const index = next++;
      results[index] = await open(values[index] as T);
    }
  };
  await Promise.all(Array.from({ length: Math.min(lanes, values.length) }, lane));
  return results;
}

const editable = (entry: SharedEntry): boolean => entry.permission !== "READ";

/** The item under `id` (lower-cased): own record first, then a shared entry. */
export async function itemDetail(core: SessionCore, vault: UnlockedState, id: string): Promise<ItemDetail | null> {
  const key = id.toLowerCase();
  const record = vault.records.get(key);
  if (record !== undefined) {
    const data = await openOwn(core, vault, record);
    if (data === null || !core.isCurrent(vault)) return null;
    return { id: key, data, version: record.version, vault: null, editable: true };
  }
  const entry = vault.shared.get(key);
  if (entry === undefined) return null;
  const data = await openShared(core, entry);
  if (data === null || !core.isCurrent(vault)) return null;
  return { id: key, data, version: entry.record.version, vault: entry.collectionName, editable: editable(entry) };
}

export async function item(core: SessionCore, id: string): Promise<ItemDetail | null> {
  const vault = await openVaultNow(core);
  return vault === null || typeof id !== "string" ? null : itemDetail(core, vault, id);
}

function notOpen(core: SessionCore): ItemWriteResult {
  return { ok: false, error: core.state.kind === "locked" ? "error" : "signed_out" };
}

const failure = (error: SessionError): ItemWriteResult => ({ ok: false, error });

function validName(payload: ItemPayload): boolean {
  const name: unknown = (payload as Partial<ItemPayload> | null | undefined)?.name;
  return typeof name === "string" && name.trim() !== "" && name.length <= maxItemName;
}

/** What the other side now holds, after a forced synchronisation; null when it is gone or the vault closed. */
export async function conflictStep(core: SessionCore, vault: UnlockedState, id: string): Promise<ItemWriteResult> {
  await runSync(core, true);
  const theirs = core.isCurrent(vault) ? await itemDetail(core, vault, id) : null;
  return { ok: false, error: "version_conflict", theirs };
}

/** Unauthorised signs out; any 404 is "not_found"; the rest goes through the general mapping. */
export async function writeFailure(
  core: SessionCore,
  vault: UnlockedState,
  answer: ApiFailure,
): Promise<ItemWriteResult> {
  if (isUnauthorized(answer)) return failure((await core.forcedSignOut(vault.token)).error ?? "signed_out");
  if (answer.status === 404) return failure("not_found");
  return failure(mapFailure(answer));
}

export async function saveItem(
  core: SessionCore,
  id: string | null,
  payload: ItemPayload,
  baseVersion: number,
  target?: { readonly collectionId: string },
): Promise<ItemWriteResult> {
  const vault = await openVaultNow(core);
  if (vault === null) return notOpen(core);
  if (vault.offline) return failure("offline");
  if (!validName(payload)) return failure("error");
  const { deps } = core;
  const sharedEntry = id === null ? undefined : vault.shared.get(id.toLowerCase());
  if (sharedEntry !== undefined || (id === null && target !== undefined)) {
    const collectionId = sharedEntry?.collectionId ?? target?.collectionId ?? "";
    const itemId = id === null ? deps.newItemId().toLowerCase() : id.toLowerCase();
    const shared = core.steps.shared;
    // Without the shared view no collection is known to write into.
    if (shared === undefined) return failure("not_found");
    return shared.save(core, vault, collectionId, itemId, payload, id === null ? 0 : baseVersion);
  }
  const itemId = id === null ? deps.newItemId().toLowerCase() : id.toLowerCase();
  if (id !== null && !vault.records.has(itemId)) return failure("not_found");
  const sealed = await deps.sealItem(vault.vaultKey, itemId, payload);
  const answer = await deps.api.putItem(
    vault.token,
    itemId,
    sealedItemBody(core, sealed, id === null ? 0 : baseVersion),
  );
  if (answer.ok) {
    core.apply({ kind: "record", vault, id: answer.data.item.id, record: answer.data.item });
    core.touchTimer();
    await core.writeOfflineCopy(vault);
    return { ok: true, id: itemId };
  }
  if (isConflict(answer)) return conflictStep(core, vault, itemId);
  return writeFailure(core, vault, answer);
}

export async function deleteItem(core: SessionCore, id: string, baseVersion: number): Promise<ItemWriteResult> {
  const vault = await openVaultNow(core);
  if (vault === null) return notOpen(core);
  if (vault.offline) return failure("offline");
  const itemId = id.toLowerCase();
  const sharedEntry = vault.shared.get(itemId);
  if (sharedEntry !== undefined) {
    const shared = core.steps.shared;
    if (shared === undefined) return failure("not_found");
    return shared.remove(core, vault, sharedEntry, baseVersion);
  }
  if (!vault.records.has(itemId)) return failure("not_found");
  const answer = await core.deps.api.deleteItem(vault.token, itemId, baseVersion);
  if (answer.ok || (answer.status === 404 && answer.code === "not_found")) {
    core.apply({ kind: "record", vault, id: itemId, record: null });
    core.touchTimer();
    await core.writeOfflineCopy(vault);
    return { ok: true, id: itemId };
  }
  if (isConflict(answer)) return conflictStep(core, vault, itemId);
  return writeFailure(core, vault, answer);
}
