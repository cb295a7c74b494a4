// @vitest-environment jsdom
import { cleanup, configure, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fullVault, sharedVault } from "../../../../tests/catalogue/states/vault";
import type { ItemPayload } from "../../../items";
import type { SessionStatus } from "../../../session";
import { FakeHost } from "../../../test-support/host-fake";
import { scriptedSession, statusOf, type ScriptedVault } from "../../../test-support/scripted-session";
import { renderShell } from "../../../test-support/shell";

// Whole-shell flows in jsdom: on a busy machine one takes several seconds, and a screen a few to appear.
vi.setConfig({ testTimeout: 30_000 });
configure({ asyncUtilTimeout: 10_000 });

const unlocked = statusOf({ state: "unlocked", email: "sara@example.com" });

function setup(vault: ScriptedVault, options: { status?: SessionStatus; copy?: "ok" | "fail"; tab?: "teams" } = {}) {
  const session = scriptedSession({ status: options.status ?? unlocked, vault });
  const host = new FakeHost();
  if (options.copy === "fail") host.failing.add("clipboard_copy");
  const copied = () => host.named("clipboard_copy").map((call) => call.args);
  const { view, deps } = renderShell(session, {
    host,
    platform: "windows",
    ...(options.tab === undefined ? {} : { initial: { tab: options.tab, sharedVaults: 3 } }),
  });
  return { session, copied, deps, view };
}

const names = () =>
  screen
    .getAllByRole("button")
    .filter((b) => b.classList.contains("item-open"))
    .map((b) => b.textContent);
const listNames = async () => {
  await screen.findByRole("table", { name: "Vault items" });
  return names();
};

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  cleanup();
});

describe("vault list", () => {
  it("starts newest first, keeps a picked order across a restart, and compares numbers by value", async () => {
    const user = userEvent.setup();
    const first = setup(fullVault);
    expect((await listNames()).slice(0, 3)).toEqual(["Google", "GitHub", "Office Wi-Fi"]);
    await user.selectOptions(screen.getByRole("combobox", { name: "Sort items" }), "By importance");
    expect(localStorage.getItem("nuvrel.vaultSort")).toBe("importance");
    expect(names()[0]).toBe("Gaming club");
    first.view.unmount();

    setup(fullVault);
    await listNames();
    expect(screen.getByRole<HTMLSelectElement>("combobox", { name: "Sort items" }).value).toBe("importance");
    await userEvent.selectOptions(screen.getByRole("combobox", { name: "Sort items" }), "Alphabetical (A–Z)");
    const order = names();
    expect(order.indexOf("Router 2")).toBeLessThan(order.indexOf("router 10"));
  });

  it("keeps items waiting for review out of the list until a search finds them, then drops the panel", async () => {
    const user = userEvent.setup();
    setup(fullVault);
    expect(await listNames()).not.toContain("amazon.sa");
    const review = screen.getByRole("region", { name: /Recently saved automatically/ });
    expect(within(review).getByText("amazon.sa")).toBeTruthy();
    expect(screen.getByText("12 items")).toBeTruthy();

    const search = screen.getByRole("searchbox", { name: "Search by name, username or address" });
    await user.type(search, "amazon");
    expect(names()).toEqual(["amazon.sa"]);
    expect(screen.queryByRole("region", { name: /Recently saved automatically/ })).toBeNull();

    // Host names are searched; notes and passwords never are.
    for (const [query, found] of [
      ["192.168.0", ["Router 2"]],
      ["recovery codes", []],
      ["kT9#", []],
    ] as const) {
      await user.clear(search);
      await user.type(search, query);
      if (found.length === 0) expect(screen.getByText("No results.")).toBeTruthy();
      else expect(names()).toEqual(found);
    }
    await user.click(screen.getByRole("button", { name: "Clear search" }));
    expect(screen.getByRole("region", { name: /Recently saved automatically/ })).toBeTruthy();
  });

  it("shows the newest items while the vault opens, searches them saying so, and searches every item after", async () => {
    const user = userEvent.setup();
    let opened: () => void = () => undefined;
    const rest = new Promise<void>((resolve) => (opened = resolve));
    setup({ ...fullVault, opening: { first: 3, rest } });
    await listNames();
    await waitFor(() => {
      expect(names()).toEqual(["Google", "GitHub"]);
    });
    expect(screen.queryByText(/^\d+ items$/)).toBeNull();
    const search = screen.getByRole("searchbox", { name: "Search by name, username or address" });
    await user.type(search, "git");
    expect(names()).toEqual(["GitHub"]);
    expect(screen.getByText("Searching…").getAttribute("role")).toBe("status");
    await user.clear(search);
    await user.type(search, "router");
    // Not among the rows open so far: no "No results." while the rest is still opening.
    expect(screen.getByText("Searching…").getAttribute("role")).toBe("status");
    expect(screen.queryByText("No results.")).toBeNull();
    opened();
    await waitFor(() => {
      expect(names()).toEqual(["Router 2", "router 10"]);
    });
    expect(screen.queryByText("Searching…")).toBeNull();
    expect(screen.getByText("12 items")).toBeTruthy();
  });

  it("while the vault opens, an order other than newest first waits for every item: its top is not known before", async () => {
    const user = userEvent.setup();
    let opened: () => void = () => undefined;
    const rest = new Promise<void>((resolve) => (opened = resolve));
    setup({ ...fullVault, opening: { first: 3, rest } });
    await waitFor(() => {
      expect(names()).toEqual(["Google", "GitHub"]);
    });
    const sort = screen.getByRole("combobox", { name: "Sort items" });
    for (const order of ["Alphabetical (A–Z)", "By importance"]) {
      await user.selectOptions(sort, order);
      expect(screen.queryByRole("table", { name: "Vault items" })).toBeNull();
      expect(screen.getAllByText("Loading…").length).toBeGreaterThan(0);
    }
    await user.selectOptions(sort, "Newest first (added or edited)");
    expect(names()).toEqual(["Google", "GitHub"]);
    await user.selectOptions(sort, "By importance");
    opened();
    await waitFor(() => {
      expect(names()[0]).toBe("Gaming club");
    });
  });

  it("counts per kind after the section filter and shows the section's empty text", async () => {
    const user = userEvent.setup();
    setup(fullVault);
    await listNames();
    const tab = (name: RegExp) => screen.getByRole("tab", { name });
    expect([tab(/Logins/), tab(/Cards/), tab(/Bank accounts/)].map((t) => t.textContent)).toEqual([
      "Logins9",
      "Cards2",
      "Bank accounts1",
    ]);
    await user.click(screen.getByRole("button", { name: "Banks" }));
    expect(tab(/Logins/).textContent).toBe("Logins0");
    expect(screen.getByText("Nothing here yet. When you add an item, choose this section for it.")).toBeTruthy();
    await user.click(tab(/Bank accounts/));
    expect(names()).toEqual(["Salary account"]);
    expect(screen.getByRole("columnheader", { name: "Number" })).toBeTruthy();
    expect(screen.getByText("•••• 7519")).toBeTruthy();
  });
  it("marks favourite rows, and only them, with the Favorite star", async () => {
    const user = userEvent.setup();
    setup(fullVault);
    await listNames();
    const rows = () =>
      screen
        .getAllByRole("button")
        .filter((b) => b.classList.contains("item-open"))
        .map((b) => [b.textContent, within(b.closest("tr") ?? b).queryAllByRole("img", { name: "Favorite" }).length]);
    const logins = rows();
    expect(logins.filter(([, stars]) => stars !== 0)).toEqual([["Google", 1]]);
    expect(logins.length).toBeGreaterThan(1);
    await user.click(screen.getByRole("tab", { name: /Cards/ }));
    expect(rows()).toEqual([
      ["Visa Platinum", 1],
      [expect.any(String), 0],
    ]);
  });
});

describe("offline", () => {
  it("disables every change and keeps viewing and copying", async () => {
    const user = userEvent.setup();
    const { copied } = setup(fullVault, { status: { ...unlocked, offline: true } });
    await listNames();
    for (const name of ["Add", "Add a new section", "Review and finish saving"])
      expect(screen.getByRole<HTMLButtonElement>("button", { name }).disabled).toBe(true);
    await user.click(screen.getByRole("button", { name: "Banks" }));
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Edit section" }).disabled).toBe(true);
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Delete section" }).disabled).toBe(true);
    await user.click(screen.getByRole("button", { name: "All" }));

    await user.click(screen.getByRole("button", { name: "Google" }));
    const panel = await screen.findByRole("dialog", { name: "Google" });
    await within(panel).findByText("sara.ahmed@gmail.com");
    expect(within(panel).getByRole<HTMLButtonElement>("button", { name: "Edit" }).disabled).toBe(true);
    expect(within(panel).getByRole<HTMLButtonElement>("button", { name: "Delete" }).disabled).toBe(true);
    await user.click(within(panel).getByRole("button", { name: "Copy Password" }));
    expect(copied()).toEqual([{ text: "kT9#vQ2!mZ8wLp4$" }]);
  });
});

describe("directions in the list", () => {
  it("a bank's name keeps its own direction; a user name reads left to right", async () => {
    const user = userEvent.setup();
    setup(fullVault);
    await listNames();
    expect(screen.getByText("sara.ahmed@gmail.com").getAttribute("dir")).toBe("ltr");
    await user.click(screen.getByRole("tab", { name: /Cards/ }));
    expect((await screen.findByText("البنك الأهلي")).getAttribute("dir")).toBe("auto");
  });
});

describe("items another client wrote", () => {
  // Each is listed, so each must open with Edit, and its editor must start from what was stored.
  const written = (id: string, data: Record<string, unknown>) =>
    ({
      id,
      data: data as ItemPayload,
      version: 1,
      vault: null,
      editable: true,
      updatedAt: "2026-01-01T00:00:00Z",
    }) as const;
  it.each([
    [
      "no authenticator secret",
      { name: "Forum", username: "sara", password: "pw-1", url: "", notes: "", favorite: false },
      "sara",
    ],
    ["only a name and a user", { name: "Forum", username: "sara" }, "sara"],
    ["a card with its number only", { name: "Forum", kind: "card", number: "4111 1111 1111 1234" }, "••••••••••••"],
    ["notes past this program's limit", { name: "Forum", notes: `long ${"n".repeat(20001)}` }, /^long n/],
  ])("%s opens with Edit and the stored values", async (_, data, shownValue) => {
    const user = userEvent.setup();
    setup({ items: [written("0f0e0d0c-0b0a-4908-8706-050403020100", data)] });
    if ("kind" in data) await user.click(await screen.findByRole("tab", { name: /Cards/ }));
    await user.click(await screen.findByRole("button", { name: "Forum" }));
    const panel = await screen.findByRole("dialog", { name: "Forum" });
    expect(await within(panel).findByText(shownValue)).toBeTruthy();
    expect(within(panel).queryByText("The item no longer exists.")).toBeNull();
    await user.click(within(panel).getByRole("button", { name: "Edit" }));
    const editor = await screen.findByRole("dialog", { name: "Edit" });
    expect(within(editor).getByLabelText<HTMLInputElement>("Name").value).toBe("Forum");
  });
});

describe("item view", () => {
  it("masks each secret until its own Show, and copies values exactly as stored", async () => {
    const user = userEvent.setup();
    const { copied } = setup(fullVault);
    await listNames();
    await user.click(screen.getByRole("tab", { name: /Cards/ }));
    await user.click(screen.getByRole("button", { name: "Visa Platinum" }));
    const panel = await screen.findByRole("dialog", { name: "Visa Platinum" });
    await within(panel).findByText("SARA AHMED");
    expect(within(panel).getAllByText("••••••••••••")).toHaveLength(3); // number, cvv, pin
    await user.click(within(panel).getByRole("button", { name: "Show Number" }));
    expect(within(panel).getByText("4111 1111 1111 1234")).toBeTruthy();
    expect(within(panel).getAllByText("••••••••••••")).toHaveLength(2);
    expect(within(panel).getByRole("button", { name: "Hide Number" })).toBeTruthy();

    await user.click(within(panel).getByRole("button", { name: "Copy Number" }));
    expect(copied().at(-1)).toEqual({ text: "4111 1111 1111 1234" });
    expect(within(panel).getByRole("status").textContent).toMatch(
      /^Copied\. The clipboard is cleared after 30 seconds/,
    );
  });

  it("reads each value by its field, and gives the focus back to the row the panel opened from on Escape", async () => {
    const user = userEvent.setup();
    setup(fullVault);
    await listNames();
    const opener = screen.getByRole("button", { name: "GitHub" });
    // A click anywhere on the row opens the item without focusing any control of it.
    const row = opener.closest("tr");
    await user.click(within(row!).getAllByRole("cell")[1]!);
    const panel = await screen.findByRole("dialog", { name: "GitHub" });
    expect(panel.getAttribute("aria-modal")).toBe("true");
    expect(panel.contains(document.activeElement)).toBe(true);
    // Each value is read out named by its field; the password only once shown.
    const value = (field: string) => within(panel).getByRole("textbox", { name: field }).textContent;
    expect([value("Username or email"), value("Website address"), value("Password")]).toEqual([
      "sara-ahmed",
      "https://github.com",
      "••••••••••••",
    ]);
    await user.click(within(panel).getByRole("button", { name: "Show Password" }));
    expect(value("Password")).toBe("x");
    await user.keyboard("{Escape}");
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
    });
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "GitHub" }));
  });

  it("groups an American Express number as 4, 6 and the rest but copies it ungrouped", async () => {
    const user = userEvent.setup();
    const { copied } = setup(fullVault);
    await listNames();
    await user.click(screen.getByRole("tab", { name: /Cards/ }));
    await user.click(screen.getByRole("button", { name: "Amex Gold" }));
    const panel = await screen.findByRole("dialog", { name: "Amex Gold" });
    await user.click(await within(panel).findByRole("button", { name: "Show Number" }));
    expect(within(panel).getByText("3782 822463 10005")).toBeTruthy();
    await user.click(within(panel).getByRole("button", { name: "Copy Number" }));
    expect(copied().at(-1)).toEqual({ text: "378282246310005" });
  });

  it("says so when the copy fails", async () => {
    const user = userEvent.setup();
    setup(fullVault, { copy: "fail" });
    await listNames();
    await user.click(screen.getByRole("button", { name: "Google" }));
    const panel = await screen.findByRole("dialog", { name: "Google" });
    await user.click(await within(panel).findByRole("button", { name: "Copy Username or email" }));
    await waitFor(() => {
      expect(within(panel).getByText("Couldn't copy.")).toBeTruthy();
    });
  });

  it("deletes after the inline confirmation, and on a conflict shows the item again with the error", async () => {
    const user = userEvent.setup();
    setup(fullVault);
    await listNames();
    await user.click(screen.getByRole("button", { name: "GitHub" }));
    let panel = await screen.findByRole("dialog", { name: "GitHub" });
    await user.click(await within(panel).findByRole("button", { name: "Delete" }));
    expect(
      within(panel).getByText("Delete “\u2068GitHub\u2069” from your vault? It is deleted on all your devices."),
    ).toBeTruthy();
    await user.click(within(panel).getByRole("button", { name: "Yes, delete" }));
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
    });
    expect(names()).not.toContain("GitHub");
    cleanup();

    setup({ ...fullVault, deleteResult: { ok: false, error: "version_conflict" } });
    await listNames();
    await user.click(screen.getByRole("button", { name: "GitHub" }));
    panel = await screen.findByRole("dialog", { name: "GitHub" });
    await user.click(await within(panel).findByRole("button", { name: "Delete" }));
    await user.click(within(panel).getByRole("button", { name: "Yes, delete" }));
    panel = await screen.findByRole("dialog", { name: "GitHub" });
    expect(await within(panel).findByText("This item changed on another device.")).toBeTruthy();
    expect(await within(panel).findByText("sara-ahmed")).toBeTruthy();
  });
});

describe("sections", () => {
  it("shows the session's refusal under the bar, and deleting the selected section returns to All", async () => {
    const user = userEvent.setup();
    setup({ ...fullVault, sectionResult: { ok: false, error: "too_long" } });
    await listNames();
    await user.click(screen.getByRole("button", { name: "Add a new section" }));
    const form = screen.getByRole("form", { name: "New section" });
    const save = within(form).getByRole<HTMLButtonElement>("button", { name: "Save" });
    expect(save.disabled).toBe(true);
    await user.type(within(form).getByRole("textbox"), "   ");
    expect(save.disabled).toBe(true);
    await user.type(within(form).getByRole("textbox"), "Travel");
    await user.click(save);
    await waitFor(() => {
      expect(screen.getAllByRole("alert").map((alert) => alert.textContent)).toContain(
        "The name is longer than 40 characters.",
      );
    });
    cleanup();

    setup(fullVault);
    await listNames();
    await user.click(screen.getByRole("button", { name: "Banks" }));
    await user.click(screen.getByRole("button", { name: "Delete section" }));
    await user.click(screen.getByRole("button", { name: "Yes, delete the section" }));
    await waitFor(() => {
      expect(screen.queryByRole("button", { name: "Banks" })).toBeNull();
    });
    expect(screen.getByRole("button", { name: "All" }).getAttribute("aria-pressed")).toBe("true");
  });
});

describe("teams", () => {
  it("lists each shared vault in order with its count and read-only badge, and shows no shared item on the Vault tab", async () => {
    const user = userEvent.setup();
    setup(sharedVault, { tab: "teams" });
    const headings = await screen.findAllByRole("heading", { level: 2 });
    expect(headings.map((h) => h.textContent)).toEqual(["Family2 itemsRead only", "Office1 item", "Board0 items"]);
    expect(screen.getByText("No items in this vault yet.")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Netflix" }));
    const panel = await screen.findByRole("dialog", { name: "Netflix" });
    expect(
      await within(panel).findByText("You can only read this shared vault. Ask its manager for edit permission."),
    ).toBeTruthy();
    expect(within(panel).queryByRole("button", { name: "Edit" })).toBeNull();
    await user.keyboard("{Escape}");

    // The side bar and the narrow tab bar both hold the tabs.
    await user.click(screen.getAllByRole("button", { name: "Vault" })[0]!);
    expect(await listNames()).not.toContain("Netflix");
    expect(screen.getByText("12 items")).toBeTruthy();
  });
});
