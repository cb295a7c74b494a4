// The Health view in Chromium against the reference service: three logins saved on another device share
// one password; changing it on one of them from the Health view shrinks the group without a reload, the
// other device reads when the password changed, and an ignored finding leaves the counts until shown again.
import { resolve } from "node:path";
import type { Browser, Page } from "playwright-core";
import { createServer, type ViteDevServer } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient } from "../../frontend/api/client";
import { browserHttp } from "../../frontend/api/http";
import type { VaultSession } from "../../frontend/session/index";
import { MemoryStore } from "../../frontend/test-support/test-service";
import { fill, stringsFor } from "../../frontend/ui/text";
import { launchChromium } from "../catalogue/render";
import { nodeSession, signUpConfirmed } from "./support/accounts";
import { startService, type RunningService } from "./support/service";

const email = `health-${String(Date.now())}@example.test`;
const password = "amber valley 93 lantern";
const shared = "Quiet-Harbour-Lamp-58";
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
  for (const name of ["Alpha mail", "Beta shop", "Gamma forum"])
    expect(
      await other.saveItem(null, { kind: "login", name, username: "sara", password: shared, url: "https://a.test" }, 0),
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

const count = (finding: "weak" | "reused" | "old" | "unsafe_address") =>
  page.locator(`.health-count.finding-${finding} .health-count-number`).textContent();
// Each row's buttons are told apart by the item they act on (and the finding), not only by their text.
const changeButton = (name: string) =>
  page.getByRole("button", { name: fill(s.health.changePasswordFor, { name }), exact: true });
const ignoreButton = (name: string, ignored = false) =>
  page.getByRole("button", {
    name: fill(ignored ? s.health.unignoreFor : s.health.ignoreFor, { name, finding: s.health.kinds.reused }),
    exact: true,
  });
const reasons = () => page.locator(".health-row").evaluateAll((rows) => rows.map((row) => row.textContent));

describe("the Health view in Chromium", { timeout: 180_000 }, () => {
  it("shrinks a reuse group when one of its passwords is changed, and ignores a finding until shown again", async () => {
    await page.getByRole("button", { name: s.sectionsHealth, exact: true }).click();
    await expect.poll(() => count("reused"), { timeout: 60_000 }).toBe("3");
    expect(await page.getByText("The same password is used by 2 other items.").count()).toBe(3);
    for (const name of ["Alpha mail", "Beta shop", "Gamma forum"]) {
      expect(await changeButton(name).count(), name).toBe(1);
      expect(await ignoreButton(name).count(), name).toBe(1);
    }

    await changeButton("Alpha mail").click();
    const editor = page.getByRole("dialog", { name: s.edit });
    // The editor opens with a new password shown in place of the reused one.
    const field = editor.getByLabel(s.fields.password, { exact: true });
    await expect.poll(() => field.inputValue()).not.toBe(shared);
    expect(await field.evaluate((input) => input === document.activeElement)).toBe(true);
    await editor.getByRole("button", { name: s.save, exact: true }).click();
    const view = page.getByRole("dialog", { name: "Alpha mail" });
    await view.getByText(s.saved).waitFor({ timeout: 60_000 });
    await view.getByRole("button", { name: s.close }).click();

    await expect.poll(() => count("reused"), { timeout: 60_000 }).toBe("2");
    expect(await page.getByText("The same password is used by one other item.").count()).toBe(2);
    expect((await reasons()).join()).not.toContain("Alpha mail");

    // The other device reads when the password changed, and a save of its own that leaves the
    // password alone keeps that date.
    await other.sync(true);
    const id = (await other.items()).find((item) => item.name === "Alpha mail")?.id ?? "";
    const changed = await other.item(id);
    const changedAt = changed?.data.passwordChangedAt;
    expect(typeof changedAt === "string" && Date.now() - Date.parse(changedAt)).toBeLessThan(600_000);
    if (changed === null) throw new Error("the changed item is missing");
    expect(await other.saveItem(id, { ...changed.data, notes: "from the other device" }, changed.version)).toEqual({
      ok: true,
      id,
    });
    expect((await other.item(id))?.data.passwordChangedAt).toBe(changedAt);

    // Ignoring one of the two leaves the other still reused with it; the ignored one shows only on request.
    const beta = page.locator(".health-row", { hasText: "Beta shop" });
    await ignoreButton("Beta shop").click();
    await expect.poll(() => count("reused"), { timeout: 60_000 }).toBe("1");
    expect((await reasons()).join()).not.toContain("Beta shop");
    await page.getByLabel(s.health.showIgnored).check();
    await expect.poll(async () => (await reasons()).join()).toContain("Beta shop");
    await beta.getByText(s.health.ignored, { exact: true }).waitFor();
    await ignoreButton("Beta shop", true).click();
    await expect.poll(() => count("reused"), { timeout: 60_000 }).toBe("2");
  });
});
