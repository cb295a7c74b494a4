// The Vault tab's states: the list in each kind, search, review, sections and their errors, and the item
// view in the side panel. Steps in `act` play what a user does before the picture is taken.
import type { ItemPayload } from "../../../frontend/crypto/items";
import type { ScriptedItem, ScriptedVault } from "../../../frontend/test-support/scripted-session";
import { statusOf } from "../../../frontend/test-support/scripted-session";
import type { CatalogueState } from "../state";

export const unlocked = statusOf({ state: "unlocked", email: "sara.ahmed@example.com", deviceId: null });

const banksId = "5d1f0c8e-3b7a-4c2e-9f10-2a6b8c4d1e01";
const workId = "8a2e4f6b-1c3d-4e5f-8a9b-0c1d2e3f4a02";
const sections = [
  { id: banksId, name: "Banks" },
  { id: workId, name: "العمل" },
];

function login(fields: Partial<ItemPayload> & { name: string }): ItemPayload {
  return { username: "", password: "", url: "", notes: "", favorite: false, totpSecret: "", ...fields };
}

let serial = 0;
function item(data: ItemPayload, updatedAt: string, vault: string | null = null, editable = true): ScriptedItem {
  serial += 1;
  const id = `00000000-0000-4000-8000-${String(serial).padStart(12, "0")}`;
  return { id, data, version: 3, vault, editable, updatedAt };
}

export const personalItems: readonly ScriptedItem[] = [
  item(
    login({
      name: "Google",
      username: "sara.ahmed@gmail.com",
      password: "kT9#vQ2!mZ8wLp4$",
      url: "https://accounts.google.com",
      notes: "Recovery codes are in the safe.\nSecond line of notes.",
      favorite: true,
      importance: "important",
    }),
    "2026-12-14T09:30:00Z",
  ),
  item(
    login({ name: "GitHub", username: "sara-ahmed", password: "x", url: "https://github.com", icon: "si:github" }),
    "2026-12-10T12:00:00Z",
  ),
  item(
    login({
      name: "Office Wi-Fi",
      username: "guest",
      password: "corridor-42",
      icon: "lc:Wifi",
      folderId: workId,
    }),
    "2026-11-02T08:00:00Z",
  ),
  item(login({ name: "  🦊 Fox mail", username: "fox@example.com", password: "p" }), "2026-10-20T08:00:00Z"),
  item(
    login({ name: "Gaming club", username: "sara99", password: "p", icon: "em:🎮", importance: "sensitive" }),
    "2026-09-01T08:00:00Z",
  ),
  item(
    login({ name: "router 10", username: "admin", password: "p", url: "http://192.168.1.1" }),
    "2026-08-01T08:00:00Z",
  ),
  item(
    login({ name: "Router 2", username: "admin", password: "p", url: "http://192.168.0.1" }),
    "2026-08-01T08:00:00Z",
  ),
  item(
    login({
      name: "A very long item name that keeps going well past the width of its column in the list",
      username: "someone.with.a.long.address@example.com",
      password: "p",
      url: "https://www.example.com/a/long/path/that/does/not/fit",
      importance: "very_important",
    }),
    "2026-07-01T08:00:00Z",
  ),
  item(
    login({
      name: "amazon.sa",
      username: "sara.ahmed@example.com",
      password: "p",
      url: "https://amazon.sa",
      needsReview: true,
    }),
    "2026-12-15T20:00:00Z",
  ),
  item(
    login({
      name: "Visa Platinum",
      kind: "card",
      category: "finance",
      holder: "SARA AHMED",
      number: "4111 1111 1111 1234",
      expiry: "03/29",
      cvv: "123",
      pin: "4321",
      bankName: "البنك الأهلي",
      importance: "sensitive",
      favorite: true,
    }),
    "2026-12-01T08:00:00Z",
  ),
  item(
    login({
      name: "Amex Gold",
      kind: "card",
      category: "finance",
      number: "378282246310005",
      bankName: "American Express",
    }),
    "2026-06-01T08:00:00Z",
  ),
  item(
    login({
      name: "Salary account",
      kind: "bank",
      category: "finance",
      holder: "Sara Ahmed",
      bankName: "Riyad Bank",
      number: "0108-0167-519",
      iban: "SA0380000000608010167519",
      swift: "RIBLSARI",
      folderId: banksId,
    }),
    "2026-11-11T08:00:00Z",
  ),
];

export const sharedItems: readonly ScriptedItem[] = [
  item(
    login({ name: "Netflix", username: "family@example.com", password: "n3tfl1x", url: "https://www.netflix.com" }),
    "2026-12-02T08:00:00Z",
    "Family",
    false,
  ),
  item(
    login({ name: "Disney+", username: "family@example.com", password: "d", url: "https://disneyplus.com" }),
    "2026-11-02T08:00:00Z",
    "Family",
    false,
  ),
  item(
    login({
      name: "Printer admin",
      username: "it",
      password: "pr1nt",
      url: "https://printer.office.test",
      icon: "lc:Printer",
    }),
    "2026-12-12T08:00:00Z",
    "Office",
    true,
  ),
];

export const fullVault: ScriptedVault = { items: personalItems, sections };
export const sharedVault: ScriptedVault = {
  items: [...personalItems, ...sharedItems],
  sections,
  shared: [
    { id: "c1", name: "Family", editable: false },
    { id: "c2", name: "Office", editable: true },
    { id: "c3", name: "Board", editable: true },
  ],
};

/** Waits until `find` answers an element. */
export async function until<T>(find: () => T | null | undefined, ms = 8000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const found = find();
    if (found !== null && found !== undefined) return found;
    if (Date.now() > end) throw new Error("catalogue: element never appeared");
    await new Promise((done) => setTimeout(done, 20));
  }
}

export function byText(selector: string, text: string): HTMLElement | undefined {
  return Array.from(document.querySelectorAll<HTMLElement>(selector)).find((e) => e.textContent.trim() === text);
}

export async function click(find: () => HTMLElement | null | undefined): Promise<void> {
  (await until(find)).click();
}

export async function type(find: () => HTMLInputElement | null | undefined, value: string): Promise<void> {
  const input = await until(find);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

const search = () => document.querySelector<HTMLInputElement>('input[type="search"]');
const kindTab = (index: number) => () => document.querySelectorAll<HTMLElement>('[role="tab"]')[index];
const openItem = (name: string) => () => byText("button.item-open", name);
const stubClipboard = (works: boolean) => {
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: {
      writeText: () => (works ? Promise.resolve() : Promise.reject(new Error("denied"))),
      readText: () => Promise.resolve(""),
    },
  });
};
const copyButton = () =>
  document.querySelector<HTMLElement>(
    '.item-fields button[aria-label^="Copy"], .item-fields button[aria-label^="نسخ"]',
  );
const settle = () => new Promise((done) => setTimeout(done, 300));

const vaultState = (
  state: string,
  vault: ScriptedVault,
  act?: CatalogueState["act"],
  offline = false,
): CatalogueState => ({
  screen: "vault",
  state,
  script: { status: offline ? { ...unlocked, offline: true } : unlocked, vault },
  ...(act === undefined ? {} : { act }),
});

export const states: readonly CatalogueState[] = [
  vaultState("empty", { items: [] }),
  vaultState("list", fullVault),
  vaultState("cards", fullVault, async () => {
    await click(kindTab(1));
  }),
  vaultState("banks", fullVault, async () => {
    await click(kindTab(2));
  }),
  vaultState("search", fullVault, async () => {
    await type(search, "amazon");
  }),
  // The newest rows shown while the rest of a big vault is still opening, with a search typed meanwhile.
  vaultState(
    "opening-search",
    { ...fullVault, opening: { first: 4, rest: new Promise(() => undefined) } },
    async () => {
      await until(() => document.querySelector(".item-open"));
      await type(search, "g");
    },
  ),
  // Alphabetical order picked while a big vault opens: its top is known only once every item is open.
  vaultState(
    "opening-alphabetical",
    { ...fullVault, opening: { first: 4, rest: new Promise(() => undefined) } },
    async () => {
      await until(() => document.querySelector(".item-open"));
      const select = await until(() => document.querySelector<HTMLSelectElement>("select.sort-select"));
      select.value = "default";
      select.dispatchEvent(new Event("change", { bubbles: true }));
      await settle();
    },
  ),
  vaultState("no-results", fullVault, async () => {
    await type(search, "nothing like this");
  }),
  vaultState("sort-alphabetical", fullVault, async () => {
    const select = await until(() => document.querySelector<HTMLSelectElement>("select.sort-select"));
    select.value = "default";
    select.dispatchEvent(new Event("change", { bubbles: true }));
    await settle();
  }),
  vaultState("section", fullVault, async () => {
    await click(() => byText("button.chip", "Banks"));
    await click(kindTab(2));
  }),
  vaultState("section-empty", fullVault, async () => {
    await click(() => byText("button.chip", "Banks"));
  }),
  vaultState("section-add", fullVault, async () => {
    await click(() => document.querySelector<HTMLElement>("button.chip.add"));
    await type(() => document.querySelector<HTMLInputElement>("#section-name"), "Travel");
  }),
  vaultState("section-error", { ...fullVault, sectionResult: { ok: false, error: "duplicate" } }, async () => {
    await click(() => document.querySelector<HTMLElement>("button.chip.add"));
    await type(() => document.querySelector<HTMLInputElement>("#section-name"), "banks");
    await click(() => document.querySelector<HTMLElement>(".section-form button[type=submit]"));
    await until(() => document.querySelector(".section-bar [role=alert]"));
  }),
  vaultState("section-offline-error", { ...fullVault, sectionResult: { ok: false, error: "offline" } }, async () => {
    await click(() => byText("button.chip", "Banks"));
    await click(() => document.querySelectorAll<HTMLElement>(".section-bar .link-button")[0]);
    await click(() => document.querySelector<HTMLElement>(".section-form button[type=submit]"));
    await until(() => document.querySelector(".section-bar [role=alert]"));
  }),
  vaultState("section-delete", fullVault, async () => {
    await click(() => byText("button.chip", "Banks"));
    await click(() => document.querySelector<HTMLElement>(".section-bar .link-button.danger-text"));
  }),
  vaultState("item", fullVault, async () => {
    await click(openItem("Google"));
    await until(() => document.querySelector(".item-fields"));
  }),
  vaultState("item-revealed", fullVault, async () => {
    await click(kindTab(1));
    await click(openItem("Visa Platinum"));
    // The number's "Show" (the holder before it only copies).
    await click(() =>
      document.querySelector<HTMLElement>(
        '.item-fields button[aria-label^="Show"], .item-fields button[aria-label^="إظهار"]',
      ),
    );
  }),
  vaultState("item-bank", fullVault, async () => {
    await click(kindTab(2));
    await click(openItem("Salary account"));
    await until(() => document.querySelector(".item-fields"));
  }),
  vaultState("copied", fullVault, async () => {
    stubClipboard(true);
    await click(openItem("Google"));
    await click(copyButton);
    await until(() => document.querySelector(".item-view .success-line:not(:empty)"));
  }),
  vaultState("copy-failed", fullVault, async () => {
    stubClipboard(false);
    await click(openItem("Google"));
    await click(copyButton);
    await until(() => document.querySelector(".item-view .error-line:not(:empty)"));
  }),
  vaultState("delete-confirm", fullVault, async () => {
    await click(openItem("Google"));
    await click(() => document.querySelector<HTMLElement>(".item-actions .danger-text"));
  }),
  vaultState("delete-conflict", { ...fullVault, deleteResult: { ok: false, error: "version_conflict" } }, async () => {
    await click(openItem("Google"));
    await click(() => document.querySelector<HTMLElement>(".item-actions .danger-text"));
    await click(() => document.querySelector<HTMLElement>(".confirm-box .button.danger"));
    await until(() => document.querySelector(".item-view .error-line"));
    await until(() => document.querySelector(".item-fields"));
  }),
  // Items another client wrote with nothing but a name open like any other, their fields empty.
  vaultState(
    "item-name-only",
    { ...fullVault, items: personalItems.map((entry) => ({ ...entry, data: { name: entry.data.name } })) },
    async () => {
      await click(openItem("Google"));
      await until(() => document.querySelector(".item-view .item-actions"));
    },
  ),
  vaultState("offline", fullVault, undefined, true),
  vaultState(
    "item-offline",
    fullVault,
    async () => {
      await click(openItem("Google"));
      await until(() => document.querySelector(".item-fields"));
    },
    true,
  ),
  vaultState("with-teams", sharedVault),
];
