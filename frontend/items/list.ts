// Which summaries the vault list shows and in what order. Sorting is done once per load or order
// change; a keystroke only filters the sorted rows against keys lower-cased in advance.
import type { ItemKind, ItemSummary, VaultSort } from "../session";
import { placeEachUpTo, placeOf } from "../session/sorted-place";

export type { VaultSort };
export type ListLanguage = "ar" | "en";
/** "all", "favorites" or a section id. */
export type SectionFilter = string;

export interface ListRow {
  readonly summary: ItemSummary;
  /**
   * name, subtitle, url and shared vault name, each lower-cased for the interface language, joined by
   * a separator, so that a keystroke needs one substring search per row. The keys are not kept apart
   * as well: ten thousand rows would hold every text twice.
   */
  readonly searchText: string;
  readonly language: ListLanguage;
}

const keySeparator = "\u0000";

// A reload hands back the same summary objects for records that did not change, so their rows are
// kept with them and only new summaries are prepared; a row goes when its summary does.
const preparedRows: Record<ListLanguage, WeakMap<ItemSummary, ListRow>> = { ar: new WeakMap(), en: new WeakMap() };

function searchKeysOf(summary: ItemSummary, language: ListLanguage): string[] {
  return [summary.name, summary.subtitle, summary.url, summary.vault ?? ""].map((key) =>
    key.toLocaleLowerCase(language),
  );
}

export function prepareRows(summaries: readonly ItemSummary[], language: ListLanguage): ListRow[] {
  const known = preparedRows[language];
  return summaries.map((summary) => {
    const kept = known.get(summary);
    if (kept !== undefined) return kept;
    const row = { summary, searchText: searchKeysOf(summary, language).join(keySeparator), language };
    known.set(summary, row);
    return row;
  });
}

/** The search text as it is matched: trimmed and lower-cased for the language. */
export function searchQuery(text: string, language: ListLanguage): string {
  return text.trim().toLocaleLowerCase(language);
}

export function matchesQuery(row: ListRow, query: string): boolean {
  if (query === "") return true;
  // A query holding the separator could match across two keys in the joined text: such a query (never
  // typed, at most pasted) looks at the keys one by one.
  return query.includes(keySeparator)
    ? searchKeysOf(row.summary, row.language).some((key) => key.includes(query))
    : row.searchText.includes(query);
}

/** Case and accents ignored, digit runs compared by value ("Site 2" before "site 10"). */
export function listCollator(language: ListLanguage): Intl.Collator {
  return new Intl.Collator(language, { sensitivity: "base", numeric: true });
}

export function importanceRank(importance: string): number {
  switch (importance) {
    case "sensitive":
      return 3;
    case "very_important":
      return 2;
    case "important":
      return 1;
    case "normal":
      return 0;
    default:
      return -1;
  }
}

function byText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export function compareRows(order: VaultSort, collator: Intl.Collator): (a: ListRow, b: ListRow) => number {
  const byName = (a: ItemSummary, b: ItemSummary) => collator.compare(a.name, b.name) || byText(a.id, b.id);
  const byDate = (a: ItemSummary, b: ItemSummary) => byText(b.updatedAt, a.updatedAt) || byName(a, b);
  const byImportance = (a: ItemSummary, b: ItemSummary) =>
    importanceRank(b.importance) - importanceRank(a.importance) || byDate(a, b);
  const compare = order === "default" ? byName : order === "date" ? byDate : byImportance;
  return (a, b) => compare(a.summary, b.summary);
}

/** A sorted copy. */
export function sortRows(rows: readonly ListRow[], order: VaultSort, collator: Intl.Collator): ListRow[] {
  return [...rows].sort(compareRows(order, collator));
}

export interface RowSorter {
  /** `rows` sorted as `sortRows` sorts them. */
  sort(rows: readonly ListRow[], order: VaultSort, collator: Intl.Collator): ListRow[];
}

/**
 * Sorts like `sortRows`, but keeps the last rows and order it sorted: when the next rows differ from
 * them by a few (a reload after a sync or a save), the gone rows are taken out and the new ones
 * placed by a binary search instead of sorting the whole vault again.
 */
export function rowSorter(): RowSorter {
  let last: { rows: readonly ListRow[]; sorted: ListRow[]; order: VaultSort; collator: Intl.Collator } | null = null;
  return {
    sort(rows, order, collator) {
      const sorted =
        last !== null && last.order === order && last.collator === collator
          ? resorted(last.rows, last.sorted, rows, compareRows(order, collator))
          : null;
      const result = sorted ?? sortRows(rows, order, collator);
      last = { rows, sorted: result, order, collator };
      return result;
    },
  };
}

function resorted(
  before: readonly ListRow[],
  sortedBefore: readonly ListRow[],
  rows: readonly ListRow[],
  compare: (a: ListRow, b: ListRow) => number,
): ListRow[] | null {
  if (before === rows) return sortedBefore.slice();
  const known = new Set(before);
  const added: ListRow[] = [];
  for (const row of rows) {
    if (known.has(row)) continue;
    added.push(row);
    if (added.length > placeEachUpTo) return null;
  }
  const gone = before.length + added.length - rows.length;
  if (gone > placeEachUpTo) return null;
  let out: ListRow[];
  if (gone === 0) out = sortedBefore.slice();
  else {
    const still = new Set(rows);
    out = sortedBefore.filter((row) => still.has(row));
  }
  // A row listed twice would be counted as kept once too often: then everything is sorted again.
  if (out.length + added.length !== rows.length) return null;
  for (const row of added.sort(compare)) out.splice(placeOf(out, row, compare), 0, row);
  return out;
}

/** The Vault tab holds only personal items once the Teams tab exists. */
export function vaultTabRows(rows: readonly ListRow[], hasTeams: boolean): ListRow[] {
  return hasTeams ? rows.filter((row) => row.summary.vault === null) : [...rows];
}

/** A section id that no longer exists reads as "all". */
export function resolveSectionFilter(filter: SectionFilter, sections: readonly { readonly id: string }[]): string {
  if (filter === "all" || filter === "favorites" || filter === "health") return filter;
  return sections.some((section) => section.id === filter) ? filter : "all";
}

export interface ListFilter {
  /** Already resolved against the sections. */
  readonly section: SectionFilter;
  readonly kind: ItemKind;
  /** From searchQuery. */
  readonly query: string;
}

export interface VaultListView {
  readonly rows: ListRow[];
  /** Per kind, after the section filter only. */
  readonly kindCounts: Readonly<Record<ItemKind, number>>;
}

/** Section, counts, kind, search, then items waiting for review only while searching; order kept. */
export function filterRows(sortedTabRows: readonly ListRow[], filter: ListFilter): VaultListView {
  const kindCounts: Record<ItemKind, number> = { login: 0, card: 0, bank: 0 };
  const rows: ListRow[] = [];
  for (const row of sortedTabRows) {
    const item = row.summary;
    if (
      filter.section === "favorites"
        ? !item.favorite
        : filter.section !== "all" && item.folderId.toLowerCase() !== filter.section
    )
      continue;
    kindCounts[item.kind] += 1;
    if (item.kind !== filter.kind || !matchesQuery(row, filter.query)) continue;
    if (item.needsReview && filter.query === "") continue;
    rows.push(row);
  }
  return { rows, kindCounts };
}

/** The review panel's rows, newest first; shown only while there are some and the query is empty. */
export function reviewRows(tabRows: readonly ListRow[], collator: Intl.Collator): ListRow[] {
  return tabRows.filter((row) => row.summary.needsReview).sort(compareRows("date", collator));
}

/** One shared vault's rows on the Teams tab: by vault name, matching the search, order kept. */
export function teamRows(sortedRows: readonly ListRow[], vaultName: string, query: string): ListRow[] {
  return sortedRows.filter((row) => row.summary.vault === vaultName && matchesQuery(row, query));
}
