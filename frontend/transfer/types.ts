// What an import reader hands on: checked entries ready to become new items, and the rows it could not
// read with the reason, both numbered as the person sees them in the file (CSV line, or entry order).
import { hostArgumentLimits } from "../host-commands";
import type { FormFieldName, ItemFields } from "../items";

export type ImportFormat =
  | "chromium"
  | "firefox"
  | "safari"
  | "keepassxc-csv"
  | "keepass-xml"
  | "kdbx"
  | "bitwarden-json"
  | "bitwarden-csv"
  | "lastpass-csv"
  | "nuvrel";

/** The fields an import fills; every other payload field takes the new-item default. */
export interface ImportedItem extends Pick<
  ItemFields,
  FormFieldName | "kind" | "totpSecret" | "favorite" | "importance"
> {
  /** "" or the section's name, nested groups already flattened to fit a section name. */
  readonly section: string;
}

export interface ImportEntry {
  readonly line: number;
  readonly item: ImportedItem;
}

/** Why a row was left out: nothing usable in it, no name to give it, or a field over its limit. */
export type ImportProblemReason = "empty" | "no_name" | "too_long";

export interface ImportProblem {
  readonly line: number;
  readonly reason: ImportProblemReason;
  /** The field over its limit, for "too_long". */
  readonly field?: FormFieldName;
}

export interface ImportBatch {
  readonly format: ImportFormat;
  readonly entries: readonly ImportEntry[];
  readonly problems: readonly ImportProblem[];
}

/** Why a whole file was refused; nothing of it is used. */
export type ImportError =
  "too_large" | "unknown_format" | "no_header" | "damaged" | "password_needed" | "wrong_password" | "unsupported";

export type ReadOutcome =
  { readonly ok: true; readonly batch: ImportBatch } | { readonly ok: false; readonly error: ImportError };

/** A file over this size is refused before it is read: the largest file the host saves, so every export reads back. */
export const MAX_IMPORT_BYTES = hostArgumentLimits.file_save.data;
