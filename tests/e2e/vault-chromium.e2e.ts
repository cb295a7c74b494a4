// The Vault tab in Chromium against the reference service: items saved on the user's other device are in the
// list after signing in, one added on the page is read there, a search by host finds its login, and copying
// a password from the item view goes through the host.
import { resolve } from "node:path";
import type { Browser, Page } from "playwright-core";
import { createServer, type ViteDevServer } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient } from "../../frontend/api/client";
import { browserHttp } from "../../frontend/api/http";
import type { VaultSession } from "../../frontend/session/index";
import { MemoryStore } from "../../frontend/test-support/test-service";
import { stringsFor } from "../../frontend/ui/text";
import { launchChromium } from "../catalogue/render";
import { nodeSession, signUpConfirmed } from "./support/accounts";
import { startService, type RunningService } from "./support/service";

const email = `vault-${String(Date.now())}@example.test`;
const password = "amber valley 93 lantern";
const s = stringsFor("en", "linux");

let service: RunningService | undefined;
let vite: ViteDevServer | undefined;
let browser: Browser | undefined;
let page: Page;
let other: VaultSession;

beforeAll(async () => {
  const running = await startService();
  service = running;
  other = nodeSession({ api: new ApiClient(running.origin, browserHttp()), store: new MemoryStore() });
  await signUpConfirmed(other, running, email, password);
  expect((await other.signIn({ email, password, replaceDevice: false })).status.state).toBe("unlocked");
  for (const item of [
    { name: "Code hosting", username: "sara", password: "s3cret-Pass!", url: "https://git.example-host.test/login" },
    { name: "Bookshop", username: "reader", password: "b00ks", url: "https://books.test" },
  ])
    expect(
      await other.saveItem(null, { kind: "login", notes: "", favorite: false, totpSecret: "", ...item }, 0),
    ).toMatchObject({ ok: true });

  vite = await createServer({
    configFile: false,
    root: resolve(import.meta.dirname, "vault-page"),
    logLevel: "error",
    define: {
      __NUVREL_CONFIG__: JSON.stringify({
        productName: "Nuvrel",
        version: "0.0.0",
        identifier: "com.nuvrel.desktop",
        serviceOrigin: running.origin,
      }),
    },
    server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false },
  });
  await vite.listen();
  const address = vite.httpServer?.address();
  const port = typeof address === "object" && address !== null ? address.port : 0;
  browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1100, height: 800 } });
  await context.addInitScript(() => {
    localStorage.setItem("nuvrel.language", "en");
    localStorage.setItem("nuvrel.onboarded", "1");
  });
  page = await context.newPage();
  await page.goto(`http://127.0.0.1:${String(port)}/index.html`);
  await page.getByLabel(s.email, { exact: true }).fill(email);
  await page.getByLabel(s.master, { exact: true }).fill(password);
  await page.getByRole("button", { name: s.signIn, exact: true }).click();
  await page.getByRole("heading", { name: s.vaultTitle, exact: true }).waitFor({ timeout: 120_000 });
}, 300_000);

afterAll(async () => {
  await browser?.close();
  await vite?.close();
  await service?.stop();
});

// By class: while the side panel is open the rest of the page is hidden from the accessibility tree.
const listNames = () => page.locator("table.item-table button.item-open").allTextContents();

describe("vault tab in Chromium", { timeout: 120_000 }, () => {
  it("lists the other device's items, and an item added here reaches the other device", async () => {
    await expect.poll(listNames, { timeout: 60_000 }).toEqual(["Bookshop", "Code hosting"]);

    await page.getByRole("button", { name: s.add, exact: true }).click();
    const editor = page.getByRole("dialog", { name: s.add });
    for (const [label, value] of [
      ["Name", "Travel agent"],
      ["Username or email", "sara@travel.test"],
      ["Password", "tr4vel!"],
      ["Website address", "https://travel.test"],
    ] as const)
      await editor.getByLabel(label, { exact: true }).fill(value);
    await editor.getByRole("button", { name: s.save, exact: true }).click();

    // The panel turns into the saved item's view and the list holds it.
    const view = page.getByRole("dialog", { name: "Travel agent" });
    await view.getByText(s.saved).waitFor({ timeout: 60_000 });
    await expect.poll(listNames).toContain("Travel agent");
    await view.getByRole("button", { name: s.close }).click();

    await other.sync(true);
    expect((await other.items()).map((item) => item.name)).toContain("Travel agent");
  });

  it("finds a login by part of its host, and copies its password through the host", async () => {
    const search = page.getByRole("searchbox", { name: s.searchLabel });
    await search.fill("example-host");
    await expect.poll(listNames).toEqual(["Code hosting"]);

    await page.getByRole("button", { name: "Code hosting", exact: true }).click();
    const view = page.getByRole("dialog", { name: "Code hosting" });
    await view.getByRole("button", { name: `${s.copy} ${s.fields.password}` }).click();
    await view.getByText(/^Copied\./).waitFor();
    expect(await page.evaluate(() => window.vaultPage?.copied)).toEqual(["s3cret-Pass!"]);
  });
});
