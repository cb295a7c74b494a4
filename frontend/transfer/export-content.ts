// What an export holds: every field of each item, its section by name, and the section names. Gathered
// from the session; the files are written from this by the writers beside it.
import { readItemPayload, type ItemFields } from "../items";
import type { Folder, ItemDetail, ItemSummary } from "../session";

/** Every payload field but the section id, which means nothing in another account. */
export type ExportedItem = Omit<ItemFields, "folderId"> & {
  /** "" or the section's name. */
  readonly section: string;
};

export interface ExportContent {
  /** Every section of the vault, in the vault's order, empty ones included. */
  readonly sections: readonly string[];
  readonly items: readonly ExportedItem[];
}

/** The part of the session an export reads. */
export interface ExportSource {
  items(): Promise<ItemSummary[]>;
  item(id: string): Promise<ItemDetail | null>;
  sections(): Promise<Folder[]>;
}

export interface CollectOptions {
  /** Items of shared collections go in only when the person asks for them. */
  readonly includeShared: boolean;
}

export function exportedItem(fields: ItemFields, sectionNames: ReadonlyMap<string, string>): ExportedItem {
  const { folderId, ...rest } = fields;
  return { ...rest, section: sectionNames.get(folderId) ?? "" };
}

/** Null when an item cannot be read: an export that silently misses items is worse than none. */
export async function collectExport(source: ExportSource, options: CollectOptions): Promise<ExportContent | null> {
  const folders = await source.sections();
  const names = new Map(folders.map((f) => [f.id, f.name] as const));
  const summaries = (await source.items()).filter((s) => options.includeShared || s.vault === null);
  const items: ExportedItem[] = [];
  for (const summary of summaries) {
    const detail = await source.item(summary.id);
    const fields = detail === null ? null : readItemPayload(detail.data);
    if (fields === null) return null;
    items.push(exportedItem(fields, names));
  }
  return { sections: folders.map((f) => f.name), items };
}
