// The item editor in Chromium against the reference service, with a second session of the same account
// in Node playing the user's other device: adding each kind, editing, conflicts merged by themselves,
// asked and answered both ways, an item deleted elsewhere, and saving into an editable shared vault.
import { resolve } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient } from "../../frontend/api/client";
import { browserHttp } from "../../frontend/api/http";
import type { ItemKind, VaultSession } from "../../frontend/session/index";
import { MemoryStore } from "../../frontend/test-support/test-service";
import { launchChromium } from "../catalogue/render";
import { servePageSource, type ServedPage } from "./support/app-page";
import { otherDevice } from "./support/fresh-account";
import { startService, type RunningService } from "./support/service";
import { giveSharingKeys, installCollection } from "./support/sharing";

const email = `editor-${String(Date.now())}@example.test`;
const password = "correct horse battery staple";

let running: RunningService | undefined;
let service: RunningService;
let served: ServedPage | undefined;
let browser: Browser | undefined;
let page: Page;
let api: ApiClient;
const store = new MemoryStore();
let other: VaultSession;

beforeAll(async () => {
  service = await startService();
  running = service;
  api = new ApiClient(service.origin, browserHttp());
  other = await otherDevice(service, { email, password }, [], { api, store });
  served = await servePageSource(resolve(import.meta.dirname, "editor-page"), service.origin);
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto(served.url);
  await page.waitForFunction(() => window.editorPage !== undefined);
  expect(await page.evaluate(([e, p]) => window.editorPage?.signIn(e, p), [email, password] as const)).toBe("unlocked");
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
  await running?.stop();
});

const outcome = () => page.getByTestId("outcome");

async function savedId(): Promise<string> {
  await expect.poll(() => outcome().textContent(), { timeout: 30_000 }).toMatch(/^saved /);
  return ((await outcome().textContent()) ?? "").slice("saved ".length);
}

async function openNew(kind: ItemKind) {
  await page.evaluate((k) => window.editorPage?.openNew(k, ""), kind);
}

async function openEdit(id: string) {
  expect(await page.evaluate((i) => window.editorPage?.openEdit(i), id)).toBe(true);
  await page.getByRole("heading", { name: /^Edit “/ }).waitFor();
}

async function fill(values: Readonly<Record<string, string>>) {
  for (const [label, value] of Object.entries(values)) await page.getByLabel(label, { exact: true }).fill(value);
}

const save = () => page.getByRole("button", { name: "Save", exact: true }).click();

async function otherChanges(id: string, change: Readonly<Record<string, unknown>>) {
  await other.sync(true);
  const detail = await other.item(id);
  if (detail === null) throw new Error("the other device has no such item");
  expect(await other.saveItem(id, { ...detail.data, ...change }, detail.version)).toMatchObject({ ok: true });
}

async function stored(id: string) {
  await other.sync(true);
  return (await other.item(id))?.data;
}

const ids: Record<string, string> = {};

describe("item editor in Chromium", () => {
  it.each([
    [
      "login",
      {
        Name: "  GitHub  ",
        "Username or email": "sara@example.test",
        Password: "first-pass",
        "Website address": "https://github.com",
      },
      { name: "GitHub", category: "login", url: "https://github.com" },
    ],
    [
      "card",
      {
        Name: "Travel card",
        "Card or account holder": "SARA AHMED",
        Number: "4111 1111 1111 1111",
        "Expiry (MM/YY)": "3/2031",
        "Security code (CVV)": "123",
      },
      { category: "finance", expiry: "03/31", number: "4111 1111 1111 1111" },
    ],
    [
      "bank",
      { Name: "Salary", Bank: "Rafidain", IBAN: "IQ98NBIQ850123456789012", "SWIFT code": "NBIQIQBA" },
      { category: "finance", iban: "IQ98NBIQ850123456789012" },
    ],
  ] as const)("adds a %s that the other device reads", async (kind, values, expected) => {
    await openNew(kind);
    if (kind !== "login") await page.getByRole("button", { name: kind === "card" ? "Cards" : "Bank accounts" }).click();
    await fill(values);
    await save();
    const id = await savedId();
    ids[kind] = id;
    expect(await stored(id)).toMatchObject({ kind, favorite: false, needsReview: false, ...expected });
  });

  it("edits an item and keeps the other fields", async () => {
    await openEdit(ids.login ?? "");
    await fill({ "Username or email": "sara.ahmed@example.test" });
    await page.getByLabel("Favorite").check();
    await save();
    expect(await savedId()).toBe(ids.login);
    expect(await stored(ids.login ?? "")).toMatchObject({
      username: "sara.ahmed@example.test",
      favorite: true,
      password: "first-pass",
    });
  });

  it("merges changes to different fields without asking", async () => {
    await openEdit(ids.login ?? "");
    await otherChanges(ids.login ?? "", { notes: "changed on the other device" });
    await fill({ "Website address": "https://github.com/login" });
    await save();
    expect(await savedId()).toBe(ids.login);
    expect(await stored(ids.login ?? "")).toMatchObject({
      notes: "changed on the other device",
      url: "https://github.com/login",
    });
  });

  it.each([
    ["The other version", "theirs"],
    ["Mine", "mine"],
  ] as const)(
    "asks for a password changed on both sides; %s keeps that one and my other change",
    async (choice, side) => {
      const id = ids.login ?? "";
      const theirs = `theirs-pass for ${side}`;
      const mine = `mine-pass for ${side}`;
      const kept = side === "mine" ? mine : theirs;
      await openEdit(id);
      await otherChanges(id, { password: theirs });
      await fill({ Password: mine, Notes: `mine with ${choice}` });
      await save();
      await expect.poll(() => page.getByTestId("panel-title").textContent()).toBe("Edit conflict");
      const group = page.getByRole("group", { name: "Password" });
      expect(await group.textContent()).not.toContain(theirs);
      expect(await page.getByRole("group").count()).toBe(1);
      await page.getByRole("button", { name: "Show" }).click();
      expect(await group.textContent()).toContain(theirs);
      await group.getByRole("radio", { name: new RegExp(`^${choice}`) }).check();
      await page.getByRole("button", { name: "Save the merged version" }).click();
      expect(await savedId()).toBe(id);
      expect(await stored(id)).toMatchObject({ password: kept, notes: `mine with ${choice}` });
    },
  );

  it("saves an item deleted on the other device as a new one", async () => {
    const id = ids.card ?? "";
    await openEdit(id);
    await other.sync(true);
    const version = (await other.item(id))?.version ?? 0;
    expect(await other.deleteItem(id, version)).toMatchObject({ ok: true });
    await fill({ PIN: "4821" });
    await save();
    await page.getByText("This item was deleted on another device.", { exact: false }).waitFor();
    await page.getByRole("button", { name: "Save mine as a new item" }).click();
    const created = await savedId();
    expect(created).not.toBe(id);
    expect(await stored(created)).toMatchObject({ name: "Travel card", pin: "4821", expiry: "03/31" });
  });

  it("saves a new login into an editable shared vault, without a section", async () => {
    const member = await giveSharingKeys(service, api, store.session?.token ?? "", { email, password });
    await installCollection(service, member, email, "Family", "EDIT");
    await installCollection(service, member, email, "Archive", "READ");
    const folder = "6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f";
    expect(await other.editSections({ kind: "add", id: folder, name: "Banks" })).toMatchObject({ ok: true });
    await page.evaluate((f) => window.editorPage?.openNew("login", f), folder);
    const saveIn = page.getByLabel("Save in");
    expect(await saveIn.locator("option").allTextContents()).toEqual(["My personal vault", "Shared: Family"]);
    expect(await page.getByLabel("Section").inputValue()).toBe(folder);
    await saveIn.selectOption({ label: "Shared: Family" });
    expect(await page.getByLabel("Section").count()).toBe(0);
    await fill({ Name: "Wi-Fi", Password: "family-secret" });
    await save();
    const id = await savedId();
    await other.sync(true);
    expect(await other.item(id)).toMatchObject({ vault: "Family", data: { folderId: "", password: "family-secret" } });
  });
});
