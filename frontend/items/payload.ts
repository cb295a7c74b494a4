// The item payload as the screens read and write it: three kinds, 21 fields, their limits and
// defaults. Other clients leave members out or break a limit: such items still open, and what this
// program does not know or cannot read is kept on write.
import type { ItemPayload } from "../crypto/items";
import type { Importance, ItemKind } from "../session";
import { normaliseExpiry } from "./card";

export type { Importance, ItemKind, ItemPayload };

// A type, not an interface, so that it fits where any payload object is expected.
export type ItemFields = {
  readonly name: string;
  readonly username: string;
  readonly password: string;
  readonly url: string;
  readonly notes: string;
  readonly category: string;
  readonly favorite: boolean;
  readonly totpSecret: string;
  readonly importance: Importance;
  readonly icon: string;
  readonly folderId: string;
  readonly kind: ItemKind;
  readonly holder: string;
  readonly number: string;
  readonly expiry: string;
  readonly cvv: string;
  readonly pin: string;
  readonly bankName: string;
  readonly iban: string;
  readonly swift: string;
  readonly needsReview: boolean;
};

export type FieldName = keyof ItemFields;

export const itemKinds: readonly ItemKind[] = ["login", "card", "bank"];
export const importanceLevels: readonly Importance[] = ["normal", "important", "very_important", "sensitive"];

/** Each kind's fields in display order; the name is always first. */
export const kindFields: Readonly<Record<ItemKind, readonly FormFieldName[]>> = {
  login: ["name", "username", "password", "url", "notes"],
  card: ["name", "holder", "number", "expiry", "cvv", "pin", "bankName", "notes"],
  bank: ["name", "holder", "bankName", "number", "iban", "swift", "pin", "notes"],
};

export type FormFieldName =
  | "name"
  | "username"
  | "password"
  | "url"
  | "notes"
  | "holder"
  | "number"
  | "expiry"
  | "cvv"
  | "pin"
  | "bankName"
  | "iban"
  | "swift";

export interface FieldPresentation {
  /** Input limit in UTF-16 code units. */
  readonly limit: number;
  readonly secret: boolean;
  readonly copy: boolean;
  readonly ltr: boolean;
  readonly mono: boolean;
  readonly multiline: boolean;
}

function show(limit: number, flags: string): FieldPresentation {
  return {
    limit,
    secret: flags.includes("s"),
    copy: flags.includes("c"),
    ltr: flags.includes("l"),
    mono: flags.includes("m"),
    multiline: flags.includes("n"),
  };
}

/** The fields a form shows, with their limits and how a value is shown (s secret, c copy, l ltr, m mono, n lines). */
export const fieldTable: Readonly<Record<FormFieldName, FieldPresentation>> = {
  name: show(200, ""),
  username: show(512, "cl"),
  password: show(4096, "sclm"),
  url: show(2048, "l"),
  notes: show(20000, "n"),
  holder: show(200, "c"),
  number: show(64, "sclm"),
  expiry: show(7, "clm"),
  cvv: show(8, "sclm"),
  pin: show(16, "sclm"),
  bankName: show(200, ""),
  iban: show(64, "sclm"),
  swift: show(16, "clm"),
};

export function isFormField(field: string): field is FormFieldName {
  return Object.hasOwn(fieldTable, field);
}

const folderIdForm = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-4[0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}$/;
const categoryForm = /^[a-z0-9-]{1,32}$/;

type Rule = (value: unknown) => boolean;
const text =
  (max: number, min = 0): Rule =>
  (value) =>
    typeof value === "string" && value.length >= min && value.length <= max;
const flag: Rule = (value) => typeof value === "boolean";
const oneOf =
  (values: readonly string[]): Rule =>
  (value) =>
    typeof value === "string" && values.includes(value);

interface FieldRule {
  readonly rule: Rule;
  /** What an absent member reads as; the name alone has none. */
  readonly fallback?: string | boolean;
}

/** In payload order; the order of the first failing field when several fail. */
const rules: Readonly<Record<FieldName, FieldRule>> = {
  name: { rule: text(200, 1) },
  // Other clients write items without these; an absent one reads as empty rather than hiding the item.
  username: { rule: text(512), fallback: "" },
  password: { rule: text(4096), fallback: "" },
  url: { rule: text(2048), fallback: "" },
  notes: { rule: text(20000), fallback: "" },
  category: { rule: (v) => typeof v === "string" && categoryForm.test(v), fallback: "login" },
  favorite: { rule: flag, fallback: false },
  totpSecret: { rule: text(512), fallback: "" },
  importance: { rule: oneOf(importanceLevels), fallback: "normal" },
  icon: { rule: text(64), fallback: "" },
  folderId: { rule: (v) => v === "" || (typeof v === "string" && folderIdForm.test(v)), fallback: "" },
  kind: { rule: oneOf(itemKinds), fallback: "login" },
  holder: { rule: text(200), fallback: "" },
  number: { rule: text(64), fallback: "" },
  expiry: { rule: text(7), fallback: "" },
  cvv: { rule: text(8), fallback: "" },
  pin: { rule: text(16), fallback: "" },
  bankName: { rule: text(200), fallback: "" },
  iban: { rule: text(64), fallback: "" },
  swift: { rule: text(16), fallback: "" },
  needsReview: { rule: flag, fallback: false },
};

export const payloadFields = Object.keys(rules) as FieldName[];

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The decrypted object as an item payload, or null when the name is missing or any present member breaks its rule. */
export function readItemPayload(value: unknown): ItemFields | null {
  if (!isObject(value)) return null;
  const out: Record<string, unknown> = {};
  for (const field of payloadFields) {
    const { rule, fallback } = rules[field];
    if (!Object.hasOwn(value, field)) {
      if (fallback === undefined) return null;
      out[field] = fallback;
    } else if (rule(value[field])) {
      out[field] = value[field];
    } else {
      return null;
    }
  }
  return out as unknown as ItemFields;
}

export function newItemFields(kind: ItemKind): ItemFields {
  return {
    name: "",
    username: "",
    password: "",
    url: "",
    notes: "",
    category: kind === "login" ? "login" : "finance",
    favorite: false,
    totpSecret: "",
    importance: "normal",
    icon: "",
    folderId: "",
    kind,
    holder: "",
    number: "",
    expiry: "",
    cvv: "",
    pin: "",
    bankName: "",
    iban: "",
    swift: "",
    needsReview: false,
  };
}

/**
 * An item as the view and the editor open it: anything with a text name. A text member of a form
 * field is taken whatever its length (saving then names it); any other member that breaks its rule
 * reads as its default and is listed in `unread`, so saving leaves the stored value alone.
 */
export interface OpenedItem {
  readonly fields: ItemFields;
  readonly unread: readonly FieldName[];
}

export function openItemPayload(value: unknown): OpenedItem | null {
  if (!isObject(value) || typeof value.name !== "string") return null;
  const blank: Record<string, unknown> = { ...newItemFields("login"), name: value.name };
  const unread: FieldName[] = [];
  for (const field of payloadFields) {
    if (field === "name" || !Object.hasOwn(value, field)) continue;
    const member = value[field];
    if (rules[field].rule(member) || (isFormField(field) && typeof member === "string")) blank[field] = member;
    else unread.push(field);
  }
  return { fields: blank as unknown as ItemFields, unread };
}

/** What the editor opens with: the opened payload, or a blank login under the stored name. */
export function editorFields(stored: unknown): ItemFields {
  return openItemPayload(stored)?.fields ?? newItemFields("login");
}

/** Choosing another kind keeps every typed value and sets the category that goes with the kind. */
export function withKind(fields: ItemFields, kind: ItemKind): ItemFields {
  return { ...fields, kind, category: kind === "login" ? "login" : "finance" };
}

export type FieldCheck = { readonly ok: true } | { readonly ok: false; readonly field: FieldName };

/** The first field that breaks its rule: the kind's form fields in display order first, then the rest. */
export function checkItemFields(fields: ItemFields): FieldCheck {
  const kind = itemKinds.includes(fields.kind) ? fields.kind : "login";
  const order = [...kindFields[kind], ...payloadFields.filter((f) => !(kindFields[kind] as string[]).includes(f))];
  for (const field of order) {
    if (!rules[field].rule(fields[field])) return { ok: false, field };
  }
  return { ok: true };
}

/** The field whose label names a failure: fields without a label of their own are reported as the name. */
export function labelledField(field: FieldName): FormFieldName {
  return isFormField(field) ? field : "name";
}

/** Saving lays the checked values over the stored payload, so members unknown here survive. */
export function overlayPayload(stored: ItemPayload | null, fields: ItemFields): ItemPayload {
  return { ...(stored ?? {}), ...fields };
}

export type SaveCandidate =
  | { readonly ok: true; readonly fields: ItemFields; readonly payload: ItemPayload }
  | { readonly ok: false; readonly error: "name_required" }
  | { readonly ok: false; readonly error: "invalid_field"; readonly field: FieldName; readonly label: FormFieldName };

/**
 * The editor's save steps before the session is called: trim the name, normalise a card's expiry,
 * check, overlay on the stored payload. Shared items have no section; saving always ends a review.
 */
export function prepareSave(
  form: ItemFields,
  stored: ItemPayload | null,
  target: { readonly shared: boolean },
  now: Date = new Date(),
): SaveCandidate {
  const fields: ItemFields = {
    ...form,
    name: form.name.trim(),
    expiry: form.kind === "card" ? normaliseExpiry(form.expiry) : form.expiry,
  };
  if (fields.name === "") return { ok: false, error: "name_required" };
  const check = checkItemFields(fields);
  if (!check.ok) return { ok: false, error: "invalid_field", field: check.field, label: labelledField(check.field) };
  const saved: ItemFields = { ...fields, folderId: target.shared ? "" : fields.folderId, needsReview: false };
  const payload = keepUnread(overlayPayload(stored, saved), stored, fields, target.shared);
  return { ok: true, fields: saved, payload: withPasswordChange(payload, stored, now) };
}

/**
 * Notes when the password changed, for the health view's age rule. An unchanged password keeps the
 * stored date, or none: until a first change its age is taken from the record's last change.
 */
export function withPasswordChange(payload: ItemPayload, before: ItemPayload | null, now: Date): ItemPayload {
  const password = (value: ItemPayload | null): unknown => value?.password ?? "";
  if (password(payload) === password(before)) return payload;
  return { ...payload, passwordChangedAt: now.toISOString() };
}

/** A stored member this program could not read stays as stored unless the form changed its field. */
function keepUnread(payload: ItemPayload, stored: ItemPayload | null, form: ItemFields, shared: boolean): ItemPayload {
  const opened = stored === null ? null : openItemPayload(stored);
  if (stored === null || opened === null) return payload;
  const out: Record<string, unknown> = { ...payload };
  for (const field of opened.unread) {
    // A value the save itself sets (no section in a shared vault, review ended) is written as set.
    const setBySave = field === "needsReview" || (field === "folderId" && shared);
    if (!setBySave && form[field] === opened.fields[field]) out[field] = stored[field];
  }
  return out as ItemPayload;
}
