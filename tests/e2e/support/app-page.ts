// The program's page built for a plain browser against a running service, served on a local port.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Locator, Page } from "playwright-core";
import { build, createServer } from "vite";
import { fill, type Strings, type UiLanguage } from "../../../frontend/ui/text";
import { launchChromium } from "../../catalogue/render";
import { startService, type RunningService } from "./service";
import { serveFolder } from "./static-files";

const repo = resolve(import.meta.dirname, "../../..");

export interface ServedPage {
  readonly url: string;
  close(): Promise<void>;
}

export async function serveAppPage(serviceOrigin: string): Promise<ServedPage> {
  const out = mkdtempSync(join(tmpdir(), "nuvrel-app-page-"));
  Object.assign(process.env, {
    NUVREL_PRODUCT_NAME: "Nuvrel",
    NUVREL_VERSION: "0.0.0",
    NUVREL_IDENTIFIER: "com.nuvrel.desktop",
    NUVREL_SERVICE_ORIGIN: serviceOrigin,
  });
  await build({
    configFile: join(repo, "vite.config.ts"),
    root: join(import.meta.dirname, "app-page"),
    logLevel: "error",
    build: { outDir: out, emptyOutDir: true },
  });
  const served = await serveFolder(out);
  return { url: `${served.origin}/index.html`, close: () => served.close() };
}

// The document every test page's source folder is served in: its main.tsx, nothing else.
const testPageHtml = `<!doctype html>
<html lang="en" dir="ltr">
  <head><meta charset="utf-8" /><title>Nuvrel test page</title></head>
  <body><div id="root"></div><script type="module" src="./main.tsx"></script></body>
</html>
`;

/** A test page's source folder (its main.tsx) served by Vite as it is (no build), with the build settings of that service. */
export async function servePageSource(folder: string, serviceOrigin: string): Promise<ServedPage> {
  const vite = await createServer({
    configFile: false,
    root: folder,
    logLevel: "error",
    plugins: [
      {
        name: "test-page-html",
        configureServer(server) {
          server.middlewares.use((request, response, next) => {
            if (request.url !== "/index.html") {
              next();
              return;
            }
            server.transformIndexHtml(request.url, testPageHtml).then((html) => {
              response.setHeader("Content-Type", "text/html; charset=utf-8");
              response.end(html);
            }, next);
          });
        },
      },
    ],
    define: {
      __NUVREL_CONFIG__: JSON.stringify({
        productName: "Nuvrel",
        version: "0.0.0",
        identifier: "com.nuvrel.desktop",
        serviceOrigin,
      }),
    },
    // With no index.html on disk, the dependency scan starts from the entry; a dependency found only later
    // would make Vite reload the page under a running test.
    optimizeDeps: { entries: ["main.tsx"] },
    server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false },
  });
  await vite.listen();
  const address = vite.httpServer?.address();
  const port = typeof address === "object" && address !== null ? address.port : 0;
  return { url: `http://127.0.0.1:${String(port)}/index.html`, close: () => vite.close() };
}

export interface AppPages {
  readonly service: RunningService;
  /** The page in a fresh browser context, past the guide, in `language` unless the page has chosen another. */
  open(language: UiLanguage): Promise<Page>;
  close(): Promise<void>;
}

/** A service, the built page against it and a Chromium to open it in, as often as a test wants. */
export async function openAppPages(): Promise<AppPages> {
  const service = await startService();
  const served = await serveAppPage(service.origin);
  const browser = await launchChromium();
  return {
    service,
    async open(language) {
      const context = await browser.newContext();
      await context.addInitScript((lang: string) => {
        if (localStorage.getItem("nuvrel.language") === null) {
          localStorage.setItem("nuvrel.language", lang);
          localStorage.setItem("nuvrel.onboarded", "1");
        }
      }, language);
      const page = await context.newPage();
      await page.goto(served.url);
      return page;
    },
    async close() {
      await browser.close();
      await served.close();
      await service.stop();
    },
  };
}

/** A button by its exact name, as a person finds it. */
export const button = (scope: Page | Locator, name: string): Locator =>
  scope.getByRole("button", { name, exact: true });

/** A field by its exact label. */
export const field = (scope: Page | Locator, label: string): Locator => scope.getByLabel(label, { exact: true });

/** From the sign-in screen: fills in the sign-up form and sends it, until the page says the link was mailed. */
export async function signUpOnPage(
  page: Page,
  s: Strings,
  account: { email: string; password: string },
): Promise<void> {
  await button(page, s.acct.signUpLink).click();
  await field(page, s.email).fill(account.email);
  await field(page, s.master).fill(account.password);
  await field(page, s.acct.confirmMaster).fill(account.password);
  await field(page, s.acct.terms).check();
  await button(page, s.acct.signUpSubmit).click();
  await page.getByText(fill(s.acct.sentBody, { email: account.email })).waitFor({ timeout: 60_000 });
}
