// What the item view and the list rows show of an item, before any wording.
import type { ItemSummary } from "../session";
import { groupCardNumber } from "./card";
import { fieldTable, kindFields, type FieldPresentation, type FormFieldName, type ItemFields } from "./payload";

export const hiddenSecret = "••••••••••••";

export interface ViewRow {
  readonly field: FormFieldName;
  /** Exactly as stored: what Copy copies. */
  readonly value: string;
  /** What is shown once revealed (a card number regrouped). */
  readonly shown: string;
  readonly presentation: FieldPresentation;
}

/** The kind's fields after the name, in order, empty values skipped. */
export function viewRows(fields: ItemFields): ViewRow[] {
  return kindFields[fields.kind]
    .filter((field) => field !== "name" && fields[field] !== "")
    .map((field) => ({
      field,
      value: fields[field],
      shown: fields.kind === "card" && field === "number" ? groupCardNumber(fields[field]) : fields[field],
      presentation: fieldTable[field],
    }));
}

/** "•••• 1111" for a card or account with a number, "" otherwise. */
export function maskedLastFour(summary: Pick<ItemSummary, "last4">): string {
  return summary.last4 === "" ? "" : `•••• ${summary.last4}`;
}

/** The review panel's second line: the user name of a login, else the masked number or the subtitle. */
export function reviewLine(summary: Pick<ItemSummary, "kind" | "last4" | "subtitle">): string {
  if (summary.kind === "login") return summary.subtitle;
  return summary.last4 === "" ? summary.subtitle : maskedLastFour(summary);
}
