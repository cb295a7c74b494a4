// The interface texts, one table per language with the same keys.
export type Language = "ar" | "en";

const ar = {
  loading: "جارٍ التحميل…",
  byTolvane: "من تولفان",
} as const;

export type StringTable = { readonly [K in keyof typeof ar]: string };

const en: StringTable = {
  loading: "Loading…",
  byTolvane: "by Tolvane",
};

export const stringTables: Readonly<Record<Language, StringTable>> = { ar, en };
