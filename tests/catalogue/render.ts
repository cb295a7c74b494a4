// Builds the catalogue page, serves it, and visits every state in both languages, themes and widths in one
// Chromium: a screenshot per visit and, when asked, an axe check.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { chromium, type Browser, type Page } from "playwright-core";
import { build } from "vite";
import { serveFolder } from "../e2e/support/static-files";

const repo = resolve(import.meta.dirname, "../..");
const pageDir = join(repo, "build/catalogue-page");

export const languages = ["ar", "en"] as const;
export const themes = ["light", "dark"] as const;
export const widths = { wide: { width: 1100, height: 760 }, narrow: { width: 420, height: 760 } } as const;

export interface Visit {
  readonly state: string;
  readonly lang: (typeof languages)[number];
  readonly theme: (typeof themes)[number];
  readonly width: keyof typeof widths;
}

export const fileName = (visit: Visit) => `${visit.state}.${visit.lang}.${visit.theme}.${visit.width}.png`;

export interface AxeFinding {
  readonly visit: Visit;
  readonly id: string;
  readonly impact: string;
  readonly help: string;
  readonly targets: string[];
}

export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
}

export interface Catalogue {
  readonly origin: string;
  readonly browser: Browser;
  readonly states: string[];
  close(): Promise<void>;
}

/** Builds the page and opens it once to learn the registered states. */
export async function openCatalogue(): Promise<Catalogue> {
  await build({ configFile: join(repo, "vite.catalogue.config.ts"), logLevel: "error" });
  // Cached, so each of the hundreds of visits reuses the parsed script instead of loading it again.
  const served = await serveFolder(pageDir, { cached: true });
  const browser = await launchChromium();
  const page = await browser.newPage();
  await page.goto(`${served.origin}/index.html`);
  const states = await page.evaluate(() => window.catalogueStates ?? []);
  await page.close();
  return {
    origin: served.origin,
    browser,
    states,
    async close() {
      await browser.close();
      await served.close();
    },
  };
}

/** Loads one state and waits until its fonts are in and the layout has settled. */
export async function show(page: Page, origin: string, visit: Visit): Promise<void> {
  await page.setViewportSize(widths[visit.width]);
  await page.emulateMedia({ colorScheme: visit.theme, reducedMotion: "reduce" });
  await page.goto(`${origin}/index.html?state=${visit.state}&lang=${visit.lang}&theme=${visit.theme}`);
  await page.waitForFunction(() => window.catalogueReady !== false, null, { timeout: 60_000 });
  await page
    .evaluate(async () => {
      await window.catalogueSettled;
      await document.fonts.ready;
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    })
    .catch((error: unknown) => {
      // Name the state: the page's own message cannot know which visit it was.
      throw new Error(`${visit.state} (${visit.lang}, ${visit.theme}, ${visit.width}): ${String(error)}`);
    });
}

/** CATALOGUE_ONLY=sign-in,unlock keeps the states whose names start with one of the given prefixes. */
export function chosenStates(states: readonly string[], only = process.env.CATALOGUE_ONLY ?? ""): string[] {
  const prefixes = only
    .split(",")
    .map((prefix) => prefix.trim())
    .filter((prefix) => prefix !== "");
  return prefixes.length === 0 ? [...states] : states.filter((state) => prefixes.some((p) => state.startsWith(p)));
}

export function allVisits(states: readonly string[]): Visit[] {
  return states.flatMap((state) =>
    languages.flatMap((lang) =>
      themes.flatMap((theme) =>
        (Object.keys(widths) as (keyof typeof widths)[]).map((width) => ({ state, lang, theme, width })),
      ),
    ),
  );
}

/** Visits in `pages` parallel tabs; `each` runs on every loaded state. */
export async function visitAll(
  catalogue: Catalogue,
  visits: readonly Visit[],
  each: (page: Page, visit: Visit) => Promise<void>,
  pages = 3,
): Promise<void> {
  const queue = [...visits];
  await Promise.all(
    Array.from({ length: pages }, async () => {
      const context = await catalogue.browser.newContext();
      await context.addInitScript({ content: axeSource });
      const page = await context.newPage();
      for (let visit = queue.shift(); visit !== undefined; visit = queue.shift()) {
        await show(page, catalogue.origin, visit);
        await each(page, visit);
      }
      await context.close();
    }),
  );
}

// The axe release the Playwright binding was made for, so the rules are the ones that binding would run.
const axeSource = readFileSync(
  createRequire(createRequire(import.meta.url).resolve("@axe-core/playwright")).resolve("axe-core/axe.min.js"),
  "utf8",
);

interface AxeViolation {
  readonly id: string;
  readonly impact?: string | null;
  readonly help: string;
  readonly nodes: readonly { readonly target: readonly unknown[] }[];
}

declare global {
  interface Window {
    axe?: { run(context: Document, options: object): Promise<{ violations: AxeViolation[] }> };
  }
}

/** The serious and critical axe findings on the loaded page. */
export async function axeFindings(page: Page, visit: Visit): Promise<AxeFinding[]> {
  // Sending axe's half a megabyte of source into every page cost twice the check itself; it is put into each
  // page once (and by `visitAll` at every load), and the page has no frames, so axe runs in it directly.
  if (!(await page.evaluate(() => window.axe !== undefined))) await page.addScriptTag({ content: axeSource });
  const violations = await page.evaluate(async () => {
    if (window.axe === undefined) throw new Error("axe did not load");
    return (await window.axe.run(document, { resultTypes: ["violations"] })).violations;
  });
  return violations
    .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
    .map((violation) => ({
      visit,
      id: violation.id,
      impact: violation.impact ?? "",
      help: violation.help,
      targets: violation.nodes.map((node) => node.target.map(String).join(" ")),
    }));
}
