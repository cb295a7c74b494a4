import { describe, expect, it } from "vitest";
import { canSaveSectionName, listCollator, preselectedSection, sectionChoices, sectionOf } from "./index";

const banks = { id: "0b5e5a9c-3c1d-4f2a-9b7e-1234567890ab", name: "Banks" };
const apps = { id: "1c6f6b0d-4d2e-4a3b-8c8f-234567890abc", name: "apps" };
const sections = [banks, apps];

describe("sections on the vault screens", () => {
  it("finds an item's section in either letter case, and none for a removed one", () => {
    expect(sectionOf(sections, banks.id.toUpperCase())).toEqual(banks);
    expect(sectionOf(sections, "")).toBeNull();
    expect(sectionOf(sections, "2d7a7c1e-5e3f-4b4c-9d9a-34567890abcd")).toBeNull();
  });

  it.each([
    ["all", ""],
    ["favorites", ""],
    [banks.id, banks.id],
    ["2d7a7c1e-5e3f-4b4c-9d9a-34567890abcd", ""],
  ])("Add with filter %j preselects %j", (filter, preselected) => {
    expect(preselectedSection(filter, sections)).toBe(preselected);
  });

  it("the editor lists the sections by name and keeps a removed section's id under No section", () => {
    const gone = "2d7a7c1e-5e3f-4b4c-9d9a-34567890abcd";
    expect(sectionChoices(sections, banks.id, listCollator("en"))).toEqual([
      { id: "", name: null },
      { id: apps.id, name: "apps" },
      { id: banks.id, name: "Banks" },
    ]);
    expect(sectionChoices(sections, gone, listCollator("en")).slice(0, 2)).toEqual([
      { id: "", name: null },
      { id: gone, name: null },
    ]);
  });

  it.each([
    ["", false],
    ["   ", false],
    [" Banks ", true],
  ])("Save for %j is enabled: %s", (text, enabled) => {
    expect(canSaveSectionName(text)).toBe(enabled);
  });
});
