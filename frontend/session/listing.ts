// Turning opened payloads into list rows. Pure: no keys, no state.
import type { ItemPayload } from "../crypto/items";
import type { Importance, ItemKind, ItemSummary } from "./types";

const kinds: readonly string[] = ["login", "card", "bank"] satisfies ItemKind[];
const importances: readonly string[] = ["normal", "important", "very_important", "sensitive"] satisfies Importance[];
const optionalTexts = ["username", "url", "number", "bankName", "folderId", "icon"] as const;
const optionalFlags = ["favorite", "needsReview"] as const;

/** An opened value that can be an item at all: a JSON object with a text `name`. */
export function asPayload(value: unknown): ItemPayload | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  return typeof (value as { name?: unknown }).name === "string" ? (value as ItemPayload) : null;
}

/** The members a list row reads, each of its type when present; other members are ignored. */
export interface ListPayload {
  readonly name: string;
  readonly username?: string;
  readonly url?: string;
  readonly number?: string;
  readonly bankName?: string;
  readonly folderId?: string;
  readonly icon?: string;
  readonly favorite?: boolean;
  readonly needsReview?: boolean;
  readonly kind?: ItemKind;
  readonly importance?: Importance;
}

function own(payload: ItemPayload, key: string): unknown {
  return Object.hasOwn(payload, key) ? payload[key] : undefined;
}

/** The list shape; a payload that fails it stays out of lists but can still be opened alone. */
export function asListPayload(payload: ItemPayload): ListPayload | null {
  for (const key of optionalTexts) {
    const value = own(payload, key);
    if (value !== undefined && typeof value !== "string") return null;
  }
  for (const key of optionalFlags) {
    const value = own(payload, key);
    if (value !== undefined && typeof value !== "boolean") return null;
  }
  const kind = own(payload, "kind");
  if (kind !== undefined && !(typeof kind === "string" && kinds.includes(kind))) return null;
  const importance = own(payload, "importance");
  if (importance !== undefined && !(typeof importance === "string" && importances.includes(importance))) return null;
  return payload;
}

/** The last four characters of a card or account number, ignoring spaces and hyphens. */
export function lastFour(number: string | undefined): string {
  if (number === undefined) return "";
  const digits = Array.from(number.replace(/[\s-]/g, ""));
  return digits.slice(-4).join("");
}

export interface RowSource {
  readonly id: string;
  readonly version: number;
  readonly updatedAt: string;
  /** Null for an own item; the collection's name for a shared one. */
  readonly vault: string | null;
  readonly editable: boolean;
}

export function toSummary(payload: ListPayload, source: RowSource): ItemSummary {
  const kind = payload.kind ?? "login";
  const login = kind === "login";
  const isOwn = source.vault === null;
  return {
    id: source.id,
    name: payload.name,
    kind,
    subtitle: (login ? payload.username : payload.bankName) ?? "",
    last4: login ? "" : lastFour(payload.number),
    url: login ? (payload.url ?? "") : "",
    favorite: payload.favorite ?? false,
    importance: payload.importance ?? "normal",
    folderId: isOwn ? (payload.folderId ?? "") : "",
    icon: payload.icon ?? "",
    editable: source.editable,
    vault: source.vault,
    version: source.version,
    updatedAt: source.updatedAt,
    needsReview: isOwn && payload.needsReview === true,
  };
}

// Made at the first list, not at start: a collator loads the locale's collation data.
let collator: Intl.Collator | undefined;

export function byName(a: ItemSummary, b: ItemSummary): number {
  collator ??= new Intl.Collator(undefined, { sensitivity: "variant" });
  return collator.compare(a.name, b.name);
}
