import { describe, expect, it } from "vitest";
import type { ItemSummary } from "../session";
import {
  filterRows,
  listCollator,
  matchesQuery,
  prepareRows,
  resolveSectionFilter,
  reviewRows,
  rowSorter,
  searchQuery,
  sortRows,
  teamRows,
  vaultTabRows,
  type ListRow,
  type VaultSort,
} from "./index";
import { summaryOf } from "../test-support/summaries";

const names = (rows: readonly ListRow[]) => rows.map((row) => row.summary.name);
const en = listCollator("en");
const sorted = (items: ItemSummary[], order: VaultSort) => sortRows(prepareRows(items, "en"), order, en);
const all = { section: "all", kind: "login", query: "" } as const;

describe("sorting", () => {
  it("alphabetical: digit runs by value, letter case and accents ignored, ties by id", () => {
    const items = [
      summaryOf({ name: "site 10" }),
      summaryOf({ name: "Site 2" }),
      summaryOf({ name: "SITE 1" }),
      summaryOf({ name: "Éclair", id: "b" }),
      summaryOf({ name: "eclair", id: "a" }),
    ];
    expect(names(sorted(items, "default"))).toEqual(["eclair", "Éclair", "SITE 1", "Site 2", "site 10"]);
    const arabic = [summaryOf({ name: "بنك 10" }), summaryOf({ name: "بنك 2" })];
    expect(names(sortRows(prepareRows(arabic, "ar"), "default", listCollator("ar")))).toEqual(["بنك 2", "بنك 10"]);
  });

  it("newest first, ties alphabetical; importance rank, ties newest first", () => {
    const items = [
      summaryOf({ name: "b", updatedAt: "2026-02-01T00:00:00Z", importance: "important" }),
      summaryOf({ name: "a", updatedAt: "2026-02-01T00:00:00Z", importance: "important" }),
      summaryOf({ name: "c", updatedAt: "2026-03-01T00:00:00Z", importance: "normal" }),
      summaryOf({ name: "d", updatedAt: "2025-01-01T00:00:00Z", importance: "sensitive" }),
      summaryOf({ name: "e", updatedAt: "2026-04-01T00:00:00Z", importance: "odd" as "normal" }),
      summaryOf({ name: "f", updatedAt: "2024-01-01T00:00:00Z", importance: "very_important" }),
    ];
    expect(names(sorted(items, "date"))).toEqual(["e", "c", "a", "b", "d", "f"]);
    expect(names(sorted(items, "importance"))).toEqual(["d", "f", "a", "b", "c", "e"]);
  });

  // A reload hands back the kept summaries with a few new ones; the rows that changed are placed
  // in the kept order, which must be the order sorting everything again gives.
  const importances = ["normal", "important", "very_important", "sensitive"] as const;
  const vault = Array.from({ length: 300 }, (_, n) =>
    summaryOf({
      id: `id-${String(n).padStart(3, "0")}`,
      name: `Site ${String((n * 37) % 120)}`,
      updatedAt: `2026-0${String(1 + (n % 9))}-01T00:00:00Z`,
      importance: importances[n % 4],
    }),
  );
  const edited = (n: number, name: string, updatedAt = "2026-12-01T00:00:00Z") =>
    summaryOf({ ...vault[n], name, updatedAt, version: 2 });
  const many = (count: number, from: number) =>
    Array.from({ length: count }, (_, n) =>
      summaryOf({ id: `new-${String(from + n)}`, name: `Added ${String(n % 7)}` }),
    );
  it.each([
    ["nothing changed", vault],
    ["one added", [...vault, summaryOf({ id: "new", name: "Site 50" })]],
    ["one gone", vault.filter((_, n) => n !== 17)],
    ["one renamed and made newest", vault.map((item, n) => (n === 42 ? edited(n, "Aardvark") : item))],
    [
      "a name shared with others, an older date",
      vault.map((item, n) => (n === 5 ? edited(n, "Site 3", "2020-01-01T00:00:00Z") : item)),
    ],
    ["a few added and a few gone", [...vault.slice(10), ...many(5, 0)]],
    ["more than a few added: sorted again", [...vault, ...many(80, 0)]],
    ["more than a few gone: sorted again", vault.slice(100)],
    ["everything replaced", many(300, 1000)],
  ])("a reload with %s sorts as a full sort does", (_name, next) => {
    for (const order of ["default", "date", "importance"] as const) {
      const sorter = rowSorter();
      const first = sorter.sort(prepareRows(vault, "en"), order, en);
      const shownBefore = first.slice();
      const ids = (rows: readonly ListRow[]) => rows.map((row) => row.summary.id);
      expect(ids(sorter.sort(prepareRows(next, "en"), order, en))).toEqual(ids(sorted(next, order)));
      // The list handed out before is not changed under the screen that shows it.
      expect(first).toEqual(shownBefore);
    }
  });
});

describe("search and filters", () => {
  const items = [
    summaryOf({ name: "Mail", url: "https://accounts.example.com/login", subtitle: "me@mail.test" }),
    summaryOf({ name: "Visa", kind: "card", subtitle: "Rafidain Bank", last4: "1111", favorite: true }),
    summaryOf({ name: "Payroll", kind: "bank", subtitle: "TBI", folderId: "f1" }),
    summaryOf({ name: "Team wiki", vault: "Engineering", editable: false }),
    summaryOf({ name: "Draft", needsReview: true, updatedAt: "2026-05-01T00:00:00Z" }),
    summaryOf({ name: "ISTANBUL", subtitle: "x" }),
  ];
  const rows = sorted(items, "default");

  it.each([
    ["example", ["Mail"]],
    ["ACCOUNTS.EX", ["Mail"]],
    ["  mail  ", ["Mail"]],
    ["engineering", ["Team wiki"]],
    ["draft", ["Draft"]],
    ["hunter2", []],
    ["private note", []],
  ])("%j finds %j among the logins", (text, found) => {
    expect(names(filterRows(rows, { ...all, query: searchQuery(text, "en") }).rows)).toEqual(found);
  });

  it("never searches notes or passwords: they are not in a summary's keys", () => {
    const [row] = prepareRows([summaryOf({ name: "N" })], "en");
    expect(row?.searchText.split("\u0000")).toEqual(["n", "", "", ""]);
  });

  it("a reload prepares only new summaries: a kept summary keeps its row, per language", () => {
    const kept = summaryOf({ name: "İstanbul" });
    const [first] = prepareRows([kept], "en");
    const [again, fresh] = prepareRows([kept, summaryOf({ name: "İstanbul" })], "en");
    expect(again).toBe(first);
    expect(fresh).not.toBe(first);
    const [arabic] = prepareRows([kept], "ar");
    expect(arabic).not.toBe(first);
    expect(arabic?.summary).toBe(kept);
  });

  it("a query never matches across the end of one field and the start of the next", () => {
    const [row] = prepareRows([summaryOf({ name: "ab", subtitle: "cd", url: "ef" })], "en");
    if (row === undefined) throw new Error("no row");
    expect(["b", "bc", "b\u0000c", "d\u0000e", "cd"].map((query) => matchesQuery(row, query))).toEqual([
      true,
      false,
      false,
      false,
      true,
    ]);
  });

  it("a query holding the separator still finds a name that holds it, lower-cased for the language", () => {
    const [row] = prepareRows([summaryOf({ name: "A\u0000İ", subtitle: "b" })], "en");
    if (row === undefined) throw new Error("no row");
    expect(["a\u0000i̇", "\u0000b"].map((query) => matchesQuery(row, query))).toEqual([true, false]);
  });

  it("searches other kinds by subtitle; counts follow the section filter, not the kind or the search", () => {
    const query = searchQuery("rafidain", "en");
    expect(names(filterRows(rows, { ...all, kind: "card", query }).rows)).toEqual(["Visa"]);
    expect(filterRows(rows, { ...all, query }).kindCounts).toEqual({ login: 4, card: 1, bank: 1 });
    expect(filterRows(rows, { ...all, section: "favorites" })).toMatchObject({
      rows: [],
      kindCounts: { login: 0, card: 1, bank: 0 },
    });
    expect(names(filterRows(rows, { ...all, section: "f1", kind: "bank" }).rows)).toEqual(["Payroll"]);
  });

  it("an item waiting for review stays out of the list until a search is typed", () => {
    expect(names(filterRows(rows, all).rows)).toEqual(["ISTANBUL", "Mail", "Team wiki"]);
    expect(names(reviewRows(rows, en))).toEqual(["Draft"]);
    expect(names(filterRows(rows, { ...all, query: "d" }).rows)).toEqual(["Draft"]);
  });

  it("lower-cases for the interface language", () => {
    expect(searchQuery(" İstanbul ", "en")).toBe("i̇stanbul");
    expect(names(filterRows(rows, { ...all, query: searchQuery("istanbul", "en") }).rows)).toEqual(["ISTANBUL"]);
  });

  it("the Vault tab holds personal items once a team vault exists; the Teams tab lists by vault name", () => {
    expect(vaultTabRows(rows, false)).toHaveLength(6);
    expect(names(vaultTabRows(rows, true))).not.toContain("Team wiki");
    expect(names(teamRows(rows, "Engineering", ""))).toEqual(["Team wiki"]);
    expect(names(teamRows(rows, "Engineering", "mail"))).toEqual([]);
  });

  it.each([
    ["all", "all"],
    ["favorites", "favorites"],
    ["f1", "f1"],
    ["gone", "all"],
  ])("section filter %j reads as %j", (filter, resolved) => {
    expect(resolveSectionFilter(filter, [{ id: "f1" }])).toBe(resolved);
  });
});

describe("ten thousand items", () => {
  it("filters by keystroke without sorting again and keeps the order", () => {
    const many = Array.from({ length: 10_000 }, (_, i) =>
      summaryOf({ name: `Site ${String(10_000 - i)}`, url: `https://host${String(i)}.example` }),
    );
    const rows = sorted(many, "default");
    expect(names(rows.slice(0, 3))).toEqual(["Site 1", "Site 2", "Site 3"]);
    const found = filterRows(rows, { ...all, query: "host999" }).rows;
    expect(names(found).slice(0, 2)).toEqual(["Site 1", "Site 2"]);
    expect(found).toHaveLength(11);
  });
});
