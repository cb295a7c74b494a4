// The folder list ("sections") and the account's auto-save preference.
import type { AutoSaveChange } from "../api/client";
import type * as s from "../api/schemas";
import { applyFolderEdit, type Folder, type FolderEdit, validateFolders } from "../crypto/folders";
import type { SessionCore } from "./core";
import { isConflict, isUnauthorized, mapFailure } from "./errors";
import { openVaultNow } from "./items";
import { done, failed, type Outcome } from "./outcome";
import { hasAccount, type UnlockedState } from "./state";
import type { AutoSavePreference, FolderEditOutcome } from "./types";

const editAttempts = 2;

/** An absent, unopenable or invalid list counts as empty; nothing is reported. */
async function openFolderList(
  core: SessionCore,
  vault: UnlockedState,
  record: s.FolderRecord | null,
): Promise<Folder[]> {
  if (record === null) return [];
  try {
    const { base64ToBytes } = core.deps;
    const blob = {
      ciphertext: base64ToBytes(record.ciphertext),
      iv: base64ToBytes(record.iv),
      tag: base64ToBytes(record.tag),
    };
    return validateFolders(await core.deps.folders.open(vault.vaultKey, blob));
  } catch {
    return [];
  }
}

export async function sections(core: SessionCore): Promise<Folder[]> {
  const vault = await openVaultNow(core);
  if (vault === null) return [];
  const list = await openFolderList(core, vault, vault.folders);
  return core.isCurrent(vault) ? list : [];
}

export async function editSections(core: SessionCore, edit: FolderEdit): Promise<FolderEditOutcome> {
  const vault = await openVaultNow(core);
  if (vault === null) return { ok: false, error: core.state.kind === "locked" ? "error" : "signed_out" };
  if (vault.offline) return { ok: false, error: "offline" };
  const { api, folders, bytesToBase64 } = core.deps;
  for (let attempt = 0; attempt < editAttempts; attempt++) {
    const fetched = await api.folders(vault.token);
    if (!fetched.ok) {
      if (isUnauthorized(fetched)) await core.forcedSignOut(vault.token);
      return { ok: false, error: isUnauthorized(fetched) ? "signed_out" : mapFailure(fetched) };
    }
    if (!core.isCurrent(vault)) return { ok: false, error: "error" };
    const current = fetched.data.folders;
    core.apply({ kind: "vault", vault, change: { folders: current } });
    const edited = applyFolderEdit(await openFolderList(core, vault, current), edit);
    if (!edited.ok) return edited;
    const sealed = await folders.seal(vault.vaultKey, edited.folders);
    const answer = await api.putFolders(vault.token, {
      ciphertext: bytesToBase64(sealed.ciphertext),
      iv: bytesToBase64(sealed.iv),
      tag: bytesToBase64(sealed.tag),
      baseVersion: current?.version ?? 0,
    });
    if (answer.ok) {
      core.apply({ kind: "vault", vault, change: { folders: answer.data.folders } });
      core.touchTimer();
      await core.writeOfflineCopy(vault);
      return { ok: true, folders: edited.folders };
    }
    if (isConflict(answer)) continue;
    if (isUnauthorized(answer)) await core.forcedSignOut(vault.token);
    return { ok: false, error: isUnauthorized(answer) ? "signed_out" : mapFailure(answer) };
  }
  return { ok: false, error: "version_conflict" };
}

export async function loadAutoSave(core: SessionCore): Promise<AutoSavePreference> {
  await core.ready;
  core.computeStatus();
  if (hasAccount(core.state)) await core.refreshAutoSave(core.state.token);
  return core.autoSave;
}

export async function setAutoSave(core: SessionCore, change: AutoSaveChange): Promise<Outcome> {
  core.computeStatus();
  const state = core.state;
  if (!hasAccount(state)) return failed("signed_out");
  const answer = await core.deps.api.setAutoSave(state.token, change);
  if (answer.ok) {
    core.apply({ kind: "auto-save", value: { logins: answer.data.logins, cards: answer.data.cards } });
    return done;
  }
  return isUnauthorized(answer) ? core.forcedSignOut(state.token) : failed(mapFailure(answer));
}
