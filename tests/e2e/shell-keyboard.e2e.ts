// The shell in Chromium from the keyboard: the text size set before the first screen by the real page's inline
// script, the side panel holding the focus, and Tab reaching every control in order with a visible ring.
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { openCatalogue, show, type Visit } from "../catalogue/render";
import { openForTheFile } from "./support/for-the-file";
import { serveFolder } from "./support/static-files";

interface Stop {
  readonly label: string;
  readonly outline: string;
}

/** What Tab visits from the top of the page until it comes round again, with each stop's focus outline. */
async function tabRound(page: Page): Promise<Stop[]> {
  // Each screen puts the focus on its heading, and Tab goes on from the last focused place: start
  // from a stop placed first in the page instead, marked as visited so that coming round ends the walk.
  await page.evaluate(() => {
    const start = document.createElement("span");
    start.id = "tab-round-start";
    start.tabIndex = 0;
    start.dataset.tabStop = "";
    document.body.prepend(start);
    start.focus();
  });
  const stops: Stop[] = [];
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press("Tab");
    const stop = await page.evaluate(async () => {
      // Reduced motion leaves every property a 1 ms transition: read the ring once it has settled.
      await new Promise((done) => setTimeout(done, 100));
      const element = document.activeElement as HTMLElement | null;
      if (element === null || element === document.body) return null;
      // Came round: the element was visited already (two unnamed fields may share a label).
      if (element.dataset.tabStop !== undefined) return "round";
      element.dataset.tabStop = "";
      const style = getComputedStyle(element);
      return {
        label: `${element.tagName.toLowerCase()}:${element.getAttribute("aria-label") ?? (element as HTMLInputElement).labels?.[0]?.textContent?.trim() ?? element.textContent?.trim() ?? ""}`,
        outline: `${style.outlineStyle} ${style.outlineWidth} ${style.outlineOffset}`,
      };
    });
    if (stop === null || stop === "round") break;
    stops.push(stop);
  }
  await page.evaluate(() => document.getElementById("tab-round-start")?.remove());
  return stops;
}

/** Every enabled control that is shown, in document order. */
async function shownControls(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>("a[href], button, input, select, textarea, [tabindex]")]
      .filter((element) => element.getClientRects().length > 0 && !element.matches(":disabled, [tabindex='-1']"))
      .map(
        (element) =>
          `${element.tagName.toLowerCase()}:${element.getAttribute("aria-label") ?? (element as HTMLInputElement).labels?.[0]?.textContent?.trim() ?? element.textContent?.trim() ?? ""}`,
      ),
  );
}

describe("shell from the keyboard in Chromium", () => {
  const catalogue = openForTheFile(openCatalogue);

  it("sets the stored text size on the root before the first screen is drawn", async () => {
    const dist = process.env.NUVREL_DIST_DIR;
    if (dist === undefined || dist === "") throw new Error("NUVREL_DIST_DIR is not set (the program's built page)");
    const served = await serveFolder(resolve(dist));
    const origin = served.origin;
    try {
      for (const [stored, size] of [
        ["larger", "20px"],
        ["large", "18px"],
        ["small", "14px"],
        ["huge", "16px"],
      ] as const) {
        const context = await catalogue.browser.newContext();
        const page = await context.newPage();
        // Before any page script: store the size, and note the root's size when the first screen enters the page.
        await page.addInitScript((value) => {
          localStorage.setItem("nuvrel.fontSize", value);
          new MutationObserver((_records, observer) => {
            const root = document.getElementById("root");
            if (root?.firstElementChild) {
              (window as unknown as { firstScreenSize: string }).firstScreenSize = getComputedStyle(
                document.documentElement,
              ).fontSize;
              observer.disconnect();
            }
          }).observe(document, { childList: true, subtree: true });
        }, stored);
        await page.goto(`${origin}/index.html`);
        await page.waitForFunction(() => "firstScreenSize" in window);
        expect(
          await page.evaluate(() => (window as unknown as { firstScreenSize: string }).firstScreenSize),
          stored,
        ).toBe(size);
        await context.close();
      }
    } finally {
      await served.close();
    }
  });

  it("moves the focus into the side panel, keeps Tab inside it and closes on Escape", async () => {
    const context = await catalogue.browser.newContext();
    const page = await context.newPage();
    await show(page, catalogue.origin, { state: "app-panel", lang: "en", theme: "light", width: "wide" });
    const dialog = page.getByRole("dialog");
    await expect.poll(() => dialog.evaluate((node) => node.contains(document.activeElement))).toBe(true);
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press("Tab");
      expect(await dialog.evaluate((node) => node.contains(document.activeElement))).toBe(true);
    }
    await page.keyboard.press("Escape");
    await expect.poll(() => dialog.count()).toBe(0);
    await context.close();
  });

  it.each<[string, Visit]>([
    ["signed-out, wide", { state: "sign-in-placeholder", lang: "en", theme: "light", width: "wide" }],
    ["signed-out, narrow, Arabic", { state: "sign-in-placeholder", lang: "ar", theme: "dark", width: "narrow" }],
    ["app, wide", { state: "app-vault", lang: "en", theme: "light", width: "wide" }],
    ["app, narrow, Arabic", { state: "app-vault", lang: "ar", theme: "dark", width: "narrow" }],
  ])("Tab reaches every control of the %s layout in document order with a 2 px ring", async (_name, visit) => {
    const context = await catalogue.browser.newContext();
    const page = await context.newPage();
    await show(page, catalogue.origin, visit);
    const stops = await tabRound(page);
    expect(stops.map((stop) => stop.label)).toEqual(await shownControls(page));
    expect(stops.length).toBeGreaterThan(1);
    for (const stop of stops) expect(stop.outline, stop.label).toBe("solid 2px 2px");
    await context.close();
  });
});
