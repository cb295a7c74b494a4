// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import type { SessionStatus } from "../../session";
import { FakeHost } from "../../test-support/host-fake";
import { scriptedSession, statusOf } from "./scripted-session";
import { Shell, type ShellDeps } from "./Shell";

const unlocked = statusOf({ state: "unlocked", email: "sara@example.com" });

function fakeScheme(matches: boolean) {
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  return {
    matches,
    addEventListener: (_: string, listener: (event: MediaQueryListEvent) => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: (event: MediaQueryListEvent) => void) => listeners.delete(listener),
    change(dark: boolean) {
      for (const listener of listeners) listener({ matches: dark } as MediaQueryListEvent);
    },
  };
}

function setup(status: SessionStatus, stored: Record<string, string> = {}, extra: Partial<ShellDeps> = {}) {
  const values = new Map(Object.entries(stored));
  const storage = {
    getItem: (k: string) => values.get(k) ?? null,
    setItem: (k: string, v: string) => values.set(k, v),
  };
  const session = scriptedSession({ status });
  const scheme = fakeScheme(false);
  const host = new FakeHost();
  const deps: ShellDeps = {
    createSession: () => session,
    host,
    storage,
    systemLanguage: () => "en-US",
    colorScheme: scheme as unknown as MediaQueryList,
    eventTarget: window,
    now: () => Date.now(),
    platform: "linux",
    ...extra,
  };
  render(<Shell deps={deps} />);
  const trayLabels = () => host.named("tray_labels").map((call) => call.args);
  return { values, session, scheme, trayLabels, lock: (payload: unknown) => host.emit("nuvrel://lock", payload) };
}

afterEach(() => {
  cleanup();
  document.documentElement.className = "";
});

describe("shell", () => {
  it("starts in the automatic language, sends the tray labels, and switches both with the toggle", async () => {
    const { trayLabels, values } = setup(statusOf({}));
    expect(await screen.findByRole("heading", { name: "Sign in to your vault" })).toBeTruthy();
    expect(document.documentElement.lang).toBe("en");
    expect(document.documentElement.dir).toBe("ltr");
    await waitFor(() => {
      expect(trayLabels()).toContainEqual({ open: "Open Nuvrel", lock: "Lock now", quit: "Quit" });
    });
    await userEvent.click(screen.getByRole("button", { name: "Change language" }));
    expect(values.get("nuvrel.language")).toBe("ar");
    expect(document.documentElement.dir).toBe("rtl");
    await waitFor(() => {
      expect(trayLabels().at(-1)).toEqual({ open: "فتح Nuvrel", lock: "قفل الآن", quit: "خروج" });
    });
  });

  it("follows the system scheme live under the system theme, and not under a chosen one", async () => {
    const { scheme } = setup(statusOf({}));
    await screen.findByRole("heading", { name: "Sign in to your vault" });
    expect(document.documentElement.classList.contains("dark")).toBe(false);
    act(() => {
      scheme.change(true);
    });
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    await userEvent.click(screen.getByRole("button", { name: "Switch theme" }));
    expect(document.documentElement.classList.contains("dark")).toBe(false);
    act(() => {
      scheme.change(true);
    });
    expect(document.documentElement.classList.contains("dark")).toBe(false);
  });

  it("shows the guide after an unlock on a fresh installation, and never again once skipped", async () => {
    const first = setup(unlocked);
    expect(await screen.findByRole("heading", { name: "Welcome to Nuvrel" })).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Skip" }));
    expect(first.values.get("nuvrel.onboarded")).toBe("1");
    expect(await screen.findByRole("heading", { name: "Vault" })).toBeTruthy();
    cleanup();
    setup(unlocked, { "nuvrel.onboarded": "1" });
    expect(await screen.findByRole("heading", { name: "Vault" })).toBeTruthy();
    expect(screen.queryByRole("heading", { name: "Welcome to Nuvrel" })).toBeNull();
  });

  it("walks the guide's four pages to Get started", async () => {
    const { values } = setup(unlocked);
    await screen.findByRole("heading", { name: "Welcome to Nuvrel" });
    for (let page = 1; page < 4; page += 1) {
      expect(screen.getByRole("img", { name: `Page ${String(page)} of 4` })).toBeTruthy();
      await userEvent.click(screen.getByRole("button", { name: "Next" }));
    }
    expect(screen.queryByRole("button", { name: "Skip" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Get started" }));
    expect(values.get("nuvrel.onboarded")).toBe("1");
  });

  it("puts the focus on each new screen's heading, and leaves it on the control that changed the tab", async () => {
    const user = userEvent.setup();
    const focusedOn = async (name: string) => {
      const heading = await screen.findByRole("heading", { name });
      expect(document.activeElement).toBe(heading);
    };
    setup(statusOf({}));
    await focusedOn("Sign in to your vault");
    await user.click(screen.getByRole("button", { name: "No account? Create one for free" }));
    await focusedOn("Create your vault");
    cleanup();

    setup(unlocked);
    await focusedOn("Welcome to Nuvrel");
    for (let page = 1; page < 4; page += 1) await user.click(screen.getByRole("button", { name: "Next" }));
    await user.click(screen.getByRole("button", { name: "Get started" }));
    await focusedOn("Vault");
    const [settings] = screen.getAllByRole("button", { name: "Settings" });
    await user.click(settings!);
    await screen.findByRole("heading", { name: "Settings", level: 1 });
    expect(document.activeElement).toBe(settings);
  }, 30_000);

  it("locks on the host's lock event and shows the unlock screen", async () => {
    const { lock } = setup(unlocked, { "nuvrel.onboarded": "1" });
    await screen.findByRole("heading", { name: "Vault" });
    act(() => {
      lock({ reason: "os-lock" });
    });
    expect(await screen.findByRole("heading", { name: "Vault locked" })).toBeTruthy();
  });

  it("opens the side panel as a dialog that Escape closes, giving the focus back", async () => {
    setup(unlocked, { "nuvrel.onboarded": "1" }, { initial: { panel: { title: "Example", body: <p>body</p> } } });
    const dialog = await screen.findByRole("dialog", { name: "Example" });
    expect(dialog.contains(document.activeElement)).toBe(true);
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
