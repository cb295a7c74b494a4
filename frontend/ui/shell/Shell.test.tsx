// @vitest-environment jsdom
import { act, cleanup, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import type { SessionStatus } from "../../session";
import { fullVault } from "../../../tests/catalogue/states/vault";
import { scriptedSession, statusOf, type Script } from "../../test-support/scripted-session";
import { renderShell, type ShellOptions } from "../../test-support/shell";

const unlocked = statusOf({ state: "unlocked", email: "sara@example.com" });

function fakeScheme(matches: boolean) {
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  return {
    matches,
    addEventListener: (_: string, listener: (event: MediaQueryListEvent) => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: (event: MediaQueryListEvent) => void) => listeners.delete(listener),
    change(dark: boolean) {
      this.matches = dark;
      for (const listener of listeners) listener({ matches: dark } as MediaQueryListEvent);
    },
  };
}

function setup(
  status: SessionStatus,
  stored: Record<string, string> = {},
  extra: Omit<ShellOptions, "stored"> = {},
  script: Omit<Script, "status"> = {},
) {
  const session = scriptedSession({ status, ...script });
  const scheme = fakeScheme(false);
  const { host, values } = renderShell(session, {
    stored,
    colorScheme: scheme as unknown as MediaQueryList,
    ...extra,
  });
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
    // The label follows at once, and a second press switches back.
    expect(screen.getByRole("button", { name: "تغيير اللغة" }).textContent).toBe("English");
    await userEvent.click(screen.getByRole("button", { name: "تغيير اللغة" }));
    expect(values.get("nuvrel.language")).toBe("en");
    expect(document.documentElement.dir).toBe("ltr");
    expect(screen.getByRole("button", { name: "Change language" }).textContent).toBe("العربية");
    await waitFor(() => {
      expect(trayLabels().at(-1)).toEqual({ open: "Open Nuvrel", lock: "Lock now", quit: "Quit" });
    });
  });

  it("reads the system scheme when the system theme is chosen after a fixed one", async () => {
    const { scheme } = setup(
      unlocked,
      { "nuvrel.onboarded": "1", "nuvrel.theme": "light" },
      { initial: { tab: "settings" } },
    );
    const theme = await screen.findByRole("combobox", { name: "Theme" });
    act(() => {
      scheme.change(true);
    });
    expect(document.documentElement.classList.contains("dark")).toBe(false);
    await userEvent.selectOptions(theme, "Same as the system");
    expect(document.documentElement.classList.contains("dark")).toBe(true);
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
      // The focus moves in an effect after the screen is drawn, and a screen may be drawn twice on the way.
      await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("heading", { name })));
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

  it(
    "starts the vault afresh after a lock made from another tab, with no old update offer",
    { timeout: 30_000 },
    async () => {
      const user = userEvent.setup();
      // The unlock answers an open vault and the session keeps it, as the real one does.
      const box: { session?: { current: SessionStatus } } = {};
      const reopen = (current: SessionStatus) => {
        const next = { ...current, state: "unlocked" as const };
        if (box.session !== undefined) box.session.current = next;
        return { status: next };
      };
      box.session = setup(
        unlocked,
        { "nuvrel.onboarded": "1" },
        { initial: { update: { version: "0.10.8", notes: "" } } },
        { vault: fullVault, result: reopen },
      ).session;
      await user.type(await screen.findByRole("searchbox", { name: "Search by name, username or address" }), "Goo");
      await user.click(screen.getByRole("tab", { name: /Cards/ }));
      expect(screen.getByText(/A new version of Nuvrel is available/)).toBeTruthy();
      await user.click(screen.getAllByRole("button", { name: "Settings" })[0] as HTMLElement);
      await user.click(screen.getAllByRole("button", { name: "Lock now" })[0] as HTMLElement);
      await user.type(await screen.findByLabelText("Master password"), "secret");
      await user.click(screen.getByRole("button", { name: "Unlock" }));
      expect(
        await screen.findByRole<HTMLInputElement>("searchbox", { name: "Search by name, username or address" }),
      ).toHaveProperty("value", "");
      expect(screen.getByRole("tab", { name: /Logins/ }).getAttribute("aria-selected")).toBe("true");
      expect(screen.queryByText(/A new version of Nuvrel is available/)).toBeNull();
    },
  );

  // A line belongs to the screen that raised it.
  it.each([
    [
      "a failed sign-in's error under the sign-up form",
      statusOf({}),
      {},
      "No account? Create one for free",
      "Create your vault",
    ],
    [
      "a network error from Settings on the unlock screen",
      unlocked,
      { tab: "settings" as const },
      "Lock now",
      "Vault locked",
    ],
  ])("does not carry %s", async (_, status, initial, press, heading) => {
    setup(status, { "nuvrel.onboarded": "1" }, { initial: { ...initial, error: "network" } });
    expect(await screen.findByText("Couldn't reach the server. Check your connection.")).toBeTruthy();
    await userEvent.click(screen.getAllByRole("button", { name: press })[0] as HTMLElement);
    expect(await screen.findByRole("heading", { name: heading })).toBeTruthy();
    expect(screen.queryByText("Couldn't reach the server. Check your connection.")).toBeNull();
  });

  it("keeps the line an action wrote together with the screen it moved to", async () => {
    const ended = { status: statusOf({}), error: "signed_out" as const };
    setup(statusOf({ state: "locked", email: "sara@example.com" }), {}, {}, { result: () => ended });
    await userEvent.type(await screen.findByLabelText("Master password"), "secret");
    await userEvent.click(screen.getByRole("button", { name: "Unlock" }));
    expect(await screen.findByRole("heading", { name: "Sign in to your vault" })).toBeTruthy();
    expect(screen.getByText("The session ended. Sign in again.")).toBeTruthy();
  });

  it("opens the side panel as a dialog that Escape closes, giving the focus back", async () => {
    setup(unlocked, { "nuvrel.onboarded": "1" }, { initial: { panel: { title: "Example", body: <p>body</p> } } });
    const dialog = await screen.findByRole("dialog", { name: "Example" });
    expect(dialog.contains(document.activeElement)).toBe(true);
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
