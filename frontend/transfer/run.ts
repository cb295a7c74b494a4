// Saving a previewed import: the missing sections first, then each entry as a new item through the
// session (new id, needsReview false), a few in flight at once. Cancel and failures stop new saves and
// let those in flight finish; a later run of the same file skips what this one saved.
import { newItemId } from "../crypto/ids";
import { newItemFields, type ItemFields } from "../items";
import type { SessionError } from "../session";
import { inLanes } from "./lanes";
import { importBlocked, type ImportPreview, type ImportTarget } from "./plan";
import type { ImportedItem } from "./types";

export interface ImportProgress {
  readonly saved: number;
  readonly total: number;
}

export interface RunOptions {
  /** Saves in flight at once. */
  readonly lanes?: number;
  readonly signal?: AbortSignal;
  readonly onProgress?: (progress: ImportProgress) => void;
}

/** Why a run ended before its last item. */
export type ImportStop = "cancelled" | SessionError;

export interface RunOutcome {
  readonly saved: number;
  readonly total: number;
  readonly stopped: ImportStop | null;
}

const fold = (name: string): string => name.trim().toLocaleLowerCase();

/** Section name (folded) to id, after creating the preview's new sections; or why it stopped. */
async function prepareSections(
  target: ImportTarget,
  preview: ImportPreview,
  signal: AbortSignal | undefined,
): Promise<{ ok: true; ids: Map<string, string> } | { ok: false; stop: ImportStop }> {
  const ids = new Map<string, string>();
  for (const folder of await target.sections()) ids.set(fold(folder.name), folder.id);
  for (const name of preview.newSections) {
    if (signal?.aborted === true) return { ok: false, stop: "cancelled" };
    if (ids.has(fold(name))) continue;
    const id = newItemId();
    const outcome = await target.editSections({ kind: "add", id, name });
    if (outcome.ok) {
      // Another device may have added the same name meanwhile; the list answered is the truth.
      for (const folder of outcome.folders) if (!ids.has(fold(folder.name))) ids.set(fold(folder.name), folder.id);
      continue;
    }
    // A full section list leaves the rest of the items without a section; nothing else is lost.
    if (outcome.error === "limit") break;
    if (outcome.error === "empty" || outcome.error === "too_long" || outcome.error === "duplicate") continue;
    return { ok: false, stop: outcome.error };
  }
  return { ok: true, ids };
}

export function importPayload(item: ImportedItem, folderId: string): ItemFields {
  const { section: _section, ...fields } = item;
  return { ...newItemFields(item.kind), ...fields, folderId, needsReview: false };
}

export async function runImport(
  target: ImportTarget,
  preview: ImportPreview,
  options: RunOptions = {},
): Promise<RunOutcome> {
  const { signal, onProgress, lanes = 6 } = options;
  const total = preview.toSave.length;
  const blocked = importBlocked(target.status());
  if (blocked !== null) return { saved: 0, total, stopped: blocked };
  const sections = await prepareSections(target, preview, signal);
  if (!sections.ok) return { saved: 0, total, stopped: sections.stop };
  let saved = 0;
  // Written by the lanes; an object keeps the checker from taking it for always null.
  const failed: { error: SessionError | null } = { error: null };
  onProgress?.({ saved, total });
  // The offline copy is written once after the run, not after each of thousands of saves.
  await target.batch(() =>
    inLanes(
      preview.toSave,
      async (entry) => {
        const folderId = entry.item.section === "" ? "" : (sections.ids.get(fold(entry.item.section)) ?? "");
        const answer = await target.saveItem(null, importPayload(entry.item, folderId), 0);
        if (answer.ok) {
          saved++;
          onProgress?.({ saved, total });
        } else {
          failed.error ??= answer.error;
        }
      },
      lanes,
      () => failed.error !== null || signal?.aborted === true,
    ),
  );
  const stopped: ImportStop | null = failed.error ?? (saved < total ? "cancelled" : null);
  return { saved, total, stopped };
}
