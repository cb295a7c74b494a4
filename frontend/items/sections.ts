// What the vault screens decide about sections; the list itself and its edit rules are the session's.
import { MAX_FOLDER_NAME } from "../crypto/folders";
import type { Folder } from "../session";

export { MAX_FOLDER_NAME as sectionNameLimit };

/** The section of an item, when it still exists. */
export function sectionOf(sections: readonly Folder[], folderId: string): Folder | null {
  if (folderId === "") return null;
  return sections.find((section) => section.id === folderId.toLowerCase()) ?? null;
}

/** "Add" preselects the selected section, and none for "all" or "favorites". */
export function preselectedSection(filter: string, sections: readonly Folder[]): string {
  return filter !== "all" && filter !== "favorites" && sections.some((s) => s.id === filter) ? filter : "";
}

export interface SectionChoice {
  readonly id: string;
  /** Null for the "No section" entries. */
  readonly name: string | null;
}

/**
 * The editor's section list: "No section", the sections by name, and, when the item's section is
 * gone, an extra "No section" entry holding its id so the value survives unless the user picks another.
 */
export function sectionChoices(sections: readonly Folder[], current: string, collator: Intl.Collator): SectionChoice[] {
  const choices: SectionChoice[] = [{ id: "", name: null }];
  if (current !== "" && sectionOf(sections, current) === null) choices.push({ id: current, name: null });
  const byName = [...sections].sort((a, b) => collator.compare(a.name, b.name));
  return [...choices, ...byName.map(({ id, name }) => ({ id, name }))];
}

/** Save is offered only for a name that is not blank. */
export function canSaveSectionName(text: string): boolean {
  return text.trim() !== "";
}
