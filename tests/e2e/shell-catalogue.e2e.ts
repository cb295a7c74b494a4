// The shell in Chromium: every catalogue state through axe, both layouts mirrored in Arabic, and the text size
// applied before the first screen.
import { describe, expect, it } from "vitest";
import {
  axeFindings,
  chosenStates,
  openCatalogue,
  show,
  visitAll,
  type AxeFinding,
  type Visit,
} from "../catalogue/render";
import { openForTheFile } from "./support/for-the-file";

describe("shell in Chromium", () => {
  const catalogue = openForTheFile(openCatalogue);

  it("has no serious or critical accessibility violation in any catalogue state", async () => {
    // Each state once per language, crossing theme and width; `make catalogue` checks all sixteen combinations.
    // CATALOGUE_ONLY narrows the states as it does for `make catalogue`.
    const visits: Visit[] = chosenStates(catalogue.states).flatMap((state) => [
      { state, lang: "ar", theme: "light", width: "wide" },
      { state, lang: "en", theme: "dark", width: "narrow" },
    ]);
    const findings: AxeFinding[] = [];
    await visitAll(catalogue, visits, async (page, visit) => {
      findings.push(...(await axeFindings(page, visit)));
    });
    expect(findings).toEqual([]);
  }, 600_000);

  it.each([
    ["ar", "right"],
    ["en", "left"],
  ] as const)("puts the side bar on the %s reading start and the panel on its end", async (lang, side) => {
    const context = await catalogue.browser.newContext();
    const page = await context.newPage();
    await show(page, catalogue.origin, { state: "app-panel", lang, theme: "light", width: "wide" });
    const bar = await page.locator(".side-bar").boundingBox();
    const panel = await page.getByRole("dialog").boundingBox();
    expect(bar).not.toBeNull();
    expect(panel).not.toBeNull();
    if (bar === null || panel === null) return;
    if (side === "right") {
      expect(bar.x + bar.width).toBeCloseTo(1100, 0);
      expect(panel.x).toBeCloseTo(0, 0);
    } else {
      expect(bar.x).toBeCloseTo(0, 0);
      expect(panel.x + panel.width).toBeCloseTo(1100, 0);
    }
    await show(page, catalogue.origin, { state: "app-vault", lang, theme: "light", width: "narrow" });
    expect(await page.locator(".bottom-tabs").isVisible()).toBe(true);
    expect(await page.locator(".side-bar").isVisible()).toBe(false);
    await context.close();
  });
});
