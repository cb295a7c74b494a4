// List rows for tests that build a vault's list by hand: a plain personal login unless a test says otherwise.
import type { ItemSummary } from "../session";

let made = 0;

/** Each row gets an id of its own, in the order made, unless the test names one. */
export function summaryOf(overrides: Partial<ItemSummary> = {}): ItemSummary {
  made += 1;
  return {
    id: `id-${String(made).padStart(3, "0")}`,
    name: "Item",
    kind: "login",
    subtitle: "",
    last4: "",
    url: "",
    favorite: false,
    importance: "normal",
    folderId: "",
    icon: "",
    editable: true,
    vault: null,
    version: 1,
    updatedAt: "2026-01-01T00:00:00Z",
    needsReview: false,
    ...overrides,
  };
}
