// The three-way merge of an edit that met a newer version saved elsewhere. The kind and the review
// flag are never merged: the merged version keeps theirs.
import type { ItemPayload } from "../crypto/items";
import {
  checkItemFields,
  editorFields,
  overlayPayload,
  withPasswordChange,
  readItemPayload,
  type FieldName,
  type ItemFields,
} from "./payload";

export type MergedField = Exclude<FieldName, "kind" | "needsReview">;

/** In the order the conflict screen asks. */
export const mergedFields: readonly MergedField[] = [
  "name",
  "username",
  "password",
  "url",
  "notes",
  "category",
  "totpSecret",
  "favorite",
  "importance",
  "icon",
  "folderId",
  "holder",
  "number",
  "expiry",
  "cvv",
  "pin",
  "bankName",
  "iban",
  "swift",
];

/** Shown masked while secrets are hidden. */
export const maskedMergeFields: ReadonlySet<MergedField> = new Set([
  "password",
  "number",
  "cvv",
  "pin",
  "iban",
  "totpSecret",
]);

export type MergeChoice = "mine" | "theirs";

export interface MergePlan {
  /** Their payload as read (a blank login under its name when it does not read as an item: then every difference is asked). */
  readonly theirs: ItemFields;
  /** Fields changed on both sides to different values: the user picks. */
  readonly asked: readonly MergedField[];
  /** Every field where mine and theirs differ, with its automatic choice. */
  readonly decided: ReadonlyMap<MergedField, MergeChoice>;
}

export function planMerge(base: ItemFields, mine: ItemFields, theirsData: unknown): MergePlan {
  // Their version may hold fields this program cannot read; nothing of it is then dropped unasked.
  const readable = readItemPayload(theirsData) !== null;
  const theirs = editorFields(theirsData);
  const asked: MergedField[] = [];
  const decided = new Map<MergedField, MergeChoice>();
  for (const field of mergedFields) {
    if (mine[field] === theirs[field]) continue;
    const mineChanged = mine[field] !== base[field];
    if (!readable || (mineChanged && theirs[field] !== base[field])) asked.push(field);
    decided.set(field, mineChanged ? "mine" : "theirs");
  }
  return { theirs, asked, decided };
}

export type MergeResult = { readonly ok: true; readonly payload: ItemPayload } | { readonly ok: false };

/**
 * The merged payload: theirs, with mine's value wherever the choice is "mine" (the user's for asked
 * fields, "mine" until changed; the automatic one otherwise), checked, laid over their stored payload.
 */
export function mergeVersions(
  plan: MergePlan,
  mine: ItemFields,
  theirsStored: ItemPayload,
  choices: ReadonlyMap<MergedField, MergeChoice> = new Map(),
  now: Date = new Date(),
): MergeResult {
  const merged: Record<string, unknown> = { ...plan.theirs };
  for (const [field, automatic] of plan.decided) {
    const choice = plan.asked.includes(field) ? (choices.get(field) ?? "mine") : automatic;
    if (choice === "mine") merged[field] = mine[field];
  }
  const fields = merged as unknown as ItemFields;
  if (!checkItemFields(fields).ok) return { ok: false };
  // Their stored date stays with their password; keeping mine is a change from what is stored.
  return { ok: true, payload: withPasswordChange(overlayPayload(theirsStored, fields), theirsStored, now) };
}

/** A value as the conflict screen shows it: ✓ and — for flags, — for empty, else the raw text. */
export function mergeValueText(field: MergedField, value: string | boolean, revealSecrets: boolean): string {
  if (!revealSecrets && maskedMergeFields.has(field)) return "••••••••";
  if (value === true) return "✓";
  if (value === false || value === "") return "—";
  return value;
}
