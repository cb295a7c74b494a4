// @vitest-environment jsdom
import { cleanup, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { SessionAccountResult as SessionAccountAnswer } from "../../../api";
import { createRecoveryKey, type HostResult, type SessionResult, type SessionStatus } from "../../../session";
import { FakeHost } from "../../../test-support/host-fake";
import { scriptedSession, statusOf } from "../../../test-support/scripted-session";
import { pastGuide, renderShell } from "../../../test-support/shell";
import { lastGroupMatches, looksLikeEmail, nextUpdateState, pinDigits, type UpdateState } from "./rules";

// What the mocked key creator hands back is what the card must send, unchanged.
const recoveryBody = vi.hoisted(() => ({
  authHash: "a",
  recoveryWrappedVaultKey: "b",
  recoveryWrapIv: "c",
  recoveryWrapTag: "d",
  recoveryAuthHash: "e",
}));

vi.mock("../../../session", async (original) => ({
  ...(await original<typeof import("../../../session")>()),
  createRecoveryKey: vi.fn(() =>
    Promise.resolve({
      ok: true,
      data: {
        formatted: "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6789-ABCD-EFGH-JKLM-NPQR-WX7Z",
        body: recoveryBody,
      },
    }),
  ),
}));

const online = statusOf({
  state: "unlocked",
  email: "sara@example.com",
  deviceId: "0b9a3c52-1f00-4c5e-9d7e-2f1b8c0a6d11",
});

type Account = (path: string, request?: { method?: string; body?: unknown }) => Promise<SessionAccountAnswer>;

function setup(
  status: SessionStatus,
  answers: Partial<Record<string, unknown>> = {},
  language: "en" | "ar" = "en",
  trigger: string | null = "Ctrl+Shift+Space",
) {
  const session = scriptedSession({ status });
  const account = vi.fn<Account>((path, request) => {
    const key = `${request?.method ?? "GET"} ${path}`;
    return Promise.resolve(
      key in answers ? { ok: true as const, data: answers[key] } : { ok: false as const, status: 500, code: "error" },
    );
  });
  session.account = account;
  const host = new FakeHost();
  host.authenticatorAvailable = false;
  host.trigger = trigger;
  renderShell(session, { host, stored: { ...pastGuide, "nuvrel.language": language }, initial: { tab: "settings" } });
  return { session, account, host };
}

const field = (name: string) =>
  within(screen.getByRole("region", { name: "PIN for this computer" })).getByLabelText<HTMLInputElement>(name);
const button = (name: string) => screen.getByRole<HTMLButtonElement>("button", { name });

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("settings rules", () => {
  it("keeps PINs to four digits and checks e-mail addresses like sign-up", () => {
    expect(["12a3x45", " 9 8-7", "", "١٢٣٤", "۵۶۷۸۹"].map(pinDigits)).toEqual(["1234", "987", "", "1234", "5678"]);
    const cases: [string, boolean][] = [
      ["name@example.com", true],
      [" name@example.iq ", true],
      ["name@example.c", false],
      ["na me@example.com", false],
      ["@example.com", false],
      ["name@@example.com", false],
    ];
    for (const [typed, ok] of cases) expect(looksLikeEmail(typed), typed).toBe(ok);
  });

  it("accepts the recovery key's last group in any case and with surrounding spaces only", () => {
    const key = "ABCD-EFGH-WX7Z";
    const cases: [string, boolean][] = [
      ["WX7Z", true],
      ["wx7z", true],
      ["wx7z ", true],
      [" WX7Z", true],
      ["EFGH", false],
      ["WX7", false],
    ];
    for (const [typed, ok] of cases) expect(lastGroupMatches(key, typed), typed).toBe(ok);
  });

  it("moves the update card only along its allowed paths", () => {
    const offer = { version: "0.11.0", notes: null };
    const cases: [UpdateState, Parameters<typeof nextUpdateState>[1], UpdateState][] = [
      [{ kind: "idle" }, { kind: "check" }, { kind: "checking" }],
      [{ kind: "failed" }, { kind: "check" }, { kind: "checking" }],
      [{ kind: "current" }, { kind: "check" }, { kind: "checking" }],
      [{ kind: "checking" }, { kind: "check" }, { kind: "checking" }],
      [{ kind: "checking" }, { kind: "checked", offer }, { kind: "available", offer }],
      [{ kind: "checking" }, { kind: "checked", offer: null }, { kind: "current" }],
      [{ kind: "checking" }, { kind: "failed" }, { kind: "failed" }],
      [{ kind: "available", offer }, { kind: "install" }, { kind: "installing", offer }],
      [{ kind: "installing", offer }, { kind: "failed" }, { kind: "failed" }],
      [{ kind: "installing", offer }, { kind: "check" }, { kind: "installing", offer }],
      [{ kind: "idle" }, { kind: "checked", offer }, { kind: "idle" }],
    ];
    for (const [from, event, to] of cases) expect(nextUpdateState(from, event)).toEqual(to);
  });
});

// Typing through the whole shell is slow on a loaded machine.
describe("settings tab", { timeout: 30_000 }, () => {
  it("PIN: digits only, a mismatch keeps the fields, a match empties all three before the answer", async () => {
    const { session } = setup(online);
    let answer: (result: SessionResult) => void = () => undefined;
    const setupPin = vi.fn(() => new Promise<SessionResult>((done) => (answer = done)));
    session.setupPin = setupPin;
    await screen.findByRole("region", { name: "PIN for this computer" });
    await userEvent.type(field("Master password"), "correct horse");
    await userEvent.type(field("New PIN (4 digits)"), "12a3b45");
    await userEvent.type(field("Repeat the PIN"), "1235");
    expect(field("New PIN (4 digits)").value).toBe("1234");
    await userEvent.click(button("Turn the PIN on"));
    expect(screen.getByText("The PINs don't match.")).toBeTruthy();
    expect([field("Master password").value, field("Repeat the PIN").value]).toEqual(["correct horse", "1235"]);
    expect(setupPin).not.toHaveBeenCalled();

    await userEvent.clear(field("Repeat the PIN"));
    await userEvent.type(field("Repeat the PIN"), "1234{Enter}");
    expect(setupPin).toHaveBeenCalledWith("correct horse", "1234");
    expect(["Master password", "New PIN (4 digits)", "Repeat the PIN"].map((name) => field(name).value)).toEqual([
      "",
      "",
      "",
    ]);
    expect(screen.queryByText("The PINs don't match.")).toBeNull();
    session.current = { ...online, pin: true };
    answer({ status: session.current });
    expect(await screen.findByText("PIN turned on.")).toBeTruthy();
    expect(screen.getByText("Unlocking with a PIN is on for this computer.")).toBeTruthy();
  });

  it.each([
    ["PIN", { pin: true }, "PIN for this computer", "Turn the PIN off", "disablePin", "PIN turned off."],
    // The shell here runs as on Linux, where the authenticator goes by its general name.
    [
      "The system authenticator",
      { hello: true },
      "System authenticator",
      "Turn off the system authenticator",
      "disableHello",
      "System authenticator turned off.",
    ],
  ] as const)("%s that is on turns off from its card, which says so", async (_, on, title, off, method, done) => {
    const { session } = setup({ ...online, ...on });
    const turnOff = vi.fn(() => Promise.resolve<SessionResult>({ status: online }));
    session[method] = turnOff;
    const card = within(await screen.findByRole("region", { name: title }));
    await userEvent.click(card.getByRole("button", { name: off }));
    expect(turnOff).toHaveBeenCalledOnce();
    expect(await screen.findByText(done)).toBeTruthy();
  });

  it("no master password or PIN reaches the page's HTML, while typing or after a failure", async () => {
    const secret = "Qx7-cedar-lantern-secret";
    const { session } = setup(online, {
      "GET /api/account/recovery": { hasRecoveryKey: false, recoverySetAt: null, recoveryEmail: null },
    });
    const setupPin = vi.fn(() => Promise.resolve<SessionResult>({ status: online, error: "wrong_password" }));
    session.setupPin = setupPin;
    vi.mocked(createRecoveryKey).mockResolvedValueOnce({ ok: false, code: "wrong_password" });
    const html = () => document.body.innerHTML;
    const hidden = () => [...document.querySelectorAll("input[type=password]")].map((input) => input.outerHTML);
    const card = async (name: string) => within(await screen.findByRole("region", { name }));

    const pin = await card("PIN for this computer");
    await userEvent.type(pin.getByLabelText("Master password"), secret);
    await userEvent.type(pin.getByLabelText("New PIN (4 digits)"), "4817");
    await userEvent.type(pin.getByLabelText("Repeat the PIN"), "4818");
    expect([html().includes(secret), html().includes("4817")]).toEqual([false, false]);
    await userEvent.click(button("Turn the PIN on"));
    expect(screen.getByText("The PINs don't match.")).toBeTruthy();
    expect([html().includes(secret), html().includes("4817")]).toEqual([false, false]);
    await userEvent.clear(pin.getByLabelText("Repeat the PIN"));
    await userEvent.type(pin.getByLabelText("Repeat the PIN"), "4817{Enter}");
    await waitFor(() => {
      expect(setupPin).toHaveBeenCalledWith(secret, "4817");
    });

    const recovery = await card("Recovery");
    await userEvent.click(recovery.getByRole("button", { name: "Create a recovery key" }));
    await userEvent.type(recovery.getByLabelText("Master password"), `${secret}{Enter}`);
    expect(await recovery.findByText("Wrong master password.")).toBeTruthy();

    const deletion = await card("Delete account");
    await userEvent.click(deletion.getByRole("button", { name: "Delete my account" }));
    await userEvent.type(deletion.getByLabelText("Master password"), secret);
    await userEvent.type(deletion.getByLabelText("Type your email to confirm"), "someone@example.com{Enter}");
    expect(await deletion.findByText("That isn't your account's email.")).toBeTruthy();

    expect([html().includes(secret), html().includes("4817")]).toEqual([false, false]);
    expect(hidden().filter((input) => input.includes("value="))).toEqual([]);
  });

  it("updates: checking, available with notes, installing, failed, then current", async () => {
    const { host } = setup(online);
    const pending: { resolve: (value: HostResult<never>) => void }[] = [];
    const wait = <T,>() => new Promise<HostResult<T>>((resolve) => pending.push({ resolve }));
    let installs = 0;
    Object.assign(host, {
      updateCheck: () => wait(),
      updateInstall: () => {
        installs += 1;
        return wait();
      },
    });
    // Settles every host call waiting so far with the same outcome.
    const answer = async () => {
      await waitFor(() => {
        expect(pending.length).toBeGreaterThan(0);
      });
      const waiting = pending.splice(0);
      return (answer: HostResult<unknown>) => {
        for (const call of waiting) call.resolve(answer as HostResult<never>);
      };
    };

    const updates = await screen.findByRole("region", { name: "Updates" });
    expect(within(updates).getByText("Current version: 0.10.7")).toBeTruthy();
    await userEvent.click(within(updates).getByRole("button", { name: "Check for updates" }));
    expect(within(updates).getByRole<HTMLButtonElement>("button", { name: "Loading…" }).disabled).toBe(true);
    (await answer())({ ok: true, value: { version: "0.11.0", notes: "Faster search." } });
    expect(await within(updates).findByText("Version 0.11.0 is available.")).toBeTruthy();
    expect(within(updates).getByText("Faster search.")).toBeTruthy();
    await userEvent.click(within(updates).getByRole("button", { name: "Install the update and restart" }));
    expect(installs).toBe(1);
    expect(within(updates).getByRole("status").textContent).toMatch(/^Downloading the update/);
    expect(within(updates).getByRole<HTMLButtonElement>("button", { name: "Check for updates" }).disabled).toBe(true);
    (await answer())({ ok: false, error: "bad signature" });
    // The alert line is always there, empty until a failure: wait for its text, not for the line.
    await waitFor(() => {
      expect(within(updates).getByRole("alert").textContent).toBe(
        "Couldn't check for or install updates. Try again later.",
      );
    });
    await userEvent.click(within(updates).getByRole("button", { name: "Check for updates" }));
    (await answer())({ ok: true, value: null });
    expect(await within(updates).findByText("You have the latest version.")).toBeTruthy();
    expect(within(updates).getByText(/^Only updates signed with Nuvrel's key, from service\.test/)).toBeTruthy();
  });

  it("recovery: a status that failed to load offers to load again, never to create a key", async () => {
    const { account } = setup(online);
    const recovery = await screen.findByRole("region", { name: "Recovery" });
    await waitFor(() => {
      expect(within(recovery).getByRole("button", { name: "Try again" })).toBeTruthy();
    });
    expect(within(recovery).getByText("Something went wrong. Please try again.")).toBeTruthy();
    expect(within(recovery).queryByRole("button", { name: /Create a/ })).toBeNull();
    const none = { hasRecoveryKey: false, recoverySetAt: null, recoveryEmail: null };
    account.mockImplementation((path) =>
      Promise.resolve(
        path === "/api/account/recovery"
          ? { ok: true as const, data: none }
          : { ok: false, status: 500, code: "error" },
      ),
    );
    await userEvent.click(within(recovery).getByRole("button", { name: "Try again" }));
    expect(await within(recovery).findByRole("button", { name: "Create a recovery key" })).toBeTruthy();
    expect(within(recovery).queryByRole("button", { name: "Try again" })).toBeNull();
  });

  it("recovery: the last group typed in lower case with a trailing space saves; the key is gone after leaving the tab", async () => {
    const { account } = setup(online, {
      "GET /api/account/recovery": { hasRecoveryKey: false, recoverySetAt: null, recoveryEmail: null },
      "POST /api/account/recovery-key": { hasRecoveryKey: true },
    });
    const recovery = await screen.findByRole("region", { name: "Recovery" });
    await userEvent.click(await within(recovery).findByRole("button", { name: "Create a recovery key" }));
    await userEvent.type(within(recovery).getByLabelText("Master password"), "correct horse{Enter}");
    expect(await within(recovery).findByText(/^ABCD-EFGH-/)).toBeTruthy();
    const confirm = within(recovery).getByLabelText<HTMLInputElement>(/type the key's last group/);
    await userEvent.type(confirm, "npqr");
    await userEvent.click(within(recovery).getByRole("button", { name: "Save recovery key" }));
    expect(within(recovery).getByRole("alert").textContent).toBe("That group doesn't match. Check the key you saved.");
    expect(account.mock.calls.some(([path]) => path === "/api/account/recovery-key")).toBe(false);

    // Leaving the tab forgets the key shown once.
    const tab = (name: string) => screen.getAllByRole("button", { name })[0] ?? document.body;
    await userEvent.click(tab("Vault"));
    await userEvent.click(tab("Settings"));
    const again = await screen.findByRole("region", { name: "Recovery" });
    expect(within(again).queryByText(/^ABCD-EFGH-/)).toBeNull();

    await userEvent.click(await within(again).findByRole("button", { name: "Create a recovery key" }));
    await userEvent.type(within(again).getByLabelText("Master password"), "correct horse{Enter}");
    await userEvent.type(await within(again).findByLabelText(/type the key's last group/), "wx7z ");
    await userEvent.click(within(again).getByRole("button", { name: "Save recovery key" }));
    expect(await within(again).findByText("Recovery key saved. Any previous key no longer works.")).toBeTruthy();
    expect(account).toHaveBeenCalledWith("/api/account/recovery-key", {
      method: "POST",
      body: recoveryBody,
    });
    expect(within(again).queryByText(/^ABCD-EFGH-/)).toBeNull();
  });

  it("two-step: six digits travel as an app code, anything else as a backup code", async () => {
    const cases: [string, object][] = [
      ["123456", { code: "123456" }],
      [" 654321 ", { code: "654321" }],
      ["1234567", { backupCode: "1234567" }],
      ["abcd-efgh", { backupCode: "abcd-efgh" }],
    ];
    for (const [typed, body] of cases) {
      const { account } = setup(online, {
        "GET /api/account/2fa": { enabled: true, backupCodesLeft: 8, emailFallback: false },
        "POST /api/account/2fa/disable": {},
      });
      const twoStep = await screen.findByRole("region", { name: "Two-step verification" });
      await within(twoStep).findByText("On. Backup codes left: 8.");
      const [disableField] = within(twoStep).getAllByLabelText("A code from the app or a backup code");
      if (disableField === undefined) throw new Error("no field");
      await userEvent.type(disableField, `${typed}{Enter}`);
      expect(await within(twoStep).findByText("Two-step verification is off.")).toBeTruthy();
      expect(account).toHaveBeenCalledWith("/api/account/2fa/disable", { method: "POST", body });
      cleanup();
    }
  });

  it("automatic saving: sends only the pressed switch; a refused change leaves both as they were", async () => {
    const { session } = setup(online);
    let stored = { logins: true, cards: false };
    session.autoSaveSettings = () => stored;
    session.loadAutoSave = () => Promise.resolve(stored);
    const setAutoSave = vi.fn(() => Promise.resolve<SessionResult>({ status: online, error: "network" }));
    session.setAutoSave = setAutoSave;
    const logins = await screen.findByRole("switch", { name: "Save logins automatically" });
    const cards = screen.getByRole("switch", { name: "Save credit cards automatically" });
    await waitFor(() => {
      expect(logins.getAttribute("aria-checked")).toBe("true");
    });
    await userEvent.click(logins);
    expect(setAutoSave).toHaveBeenCalledWith({ logins: false });
    expect(await screen.findByText("Couldn't reach the server. Check your connection.")).toBeTruthy();
    expect([logins, cards].map((entry) => entry.getAttribute("aria-checked"))).toEqual(["true", "false"]);

    setAutoSave.mockImplementation(() => {
      stored = { logins: true, cards: true };
      return Promise.resolve({ status: online });
    });
    await userEvent.click(cards);
    expect(setAutoSave).toHaveBeenLastCalledWith({ cards: true });
    await waitFor(() => {
      expect(cards.getAttribute("aria-checked")).toBe("true");
    });
  });

  it.each([
    ["en", "Save logins automatically", "Save credit cards automatically"],
    ["ar", "الحفظ التلقائي للحسابات", "الحفظ التلقائي للبطاقات الائتمانية"],
  ] as const)(
    "automatic saving in %s: each switch is named and described by its own texts",
    async (language, ...names) => {
      setup(online, {}, language);
      const switches = await screen.findAllByRole("switch");
      expect(switches).toHaveLength(2);
      const read = (entry: HTMLElement, attribute: string) =>
        document.getElementById(entry.getAttribute(attribute) ?? "")?.textContent;
      expect(switches.map((entry) => read(entry, "aria-labelledby"))).toEqual(names);
      const descriptions = switches.map((entry) => read(entry, "aria-describedby"));
      expect(new Set(descriptions).size).toBe(2);
    },
  );

  it.each([
    {
      language: "en" as const,
      trigger: "Super+Alt+N",
      shown: "Shortcut that shows it from anywhere: Super+Alt+N",
    },
    {
      language: "en" as const,
      trigger: null,
      shown: "Shortcut that shows it from anywhere: not available on this desktop",
    },
    { language: "ar" as const, trigger: "Ctrl+Shift+Space", shown: "الاختصار الذي يُظهره من أي مكان: Ctrl+Shift+Space" },
    { language: "ar" as const, trigger: null, shown: "الاختصار الذي يُظهره من أي مكان: غير متاح على سطح المكتب هذا" },
  ])("shortcut: shows what the desktop granted ($language, $trigger)", async ({ language, trigger, shown }) => {
    const { host } = setup(online, {}, language, trigger);
    const line = await screen.findByText((_, element) => element?.tagName === "P" && element.textContent === shown);
    expect(host.calls.map((call) => call.name)).toContain("shortcut_trigger");
    // A trigger is a left-to-right value inside either language's sentence.
    const value = line.querySelector("bdi");
    expect(value === null ? null : [value.getAttribute("dir"), value.textContent]).toEqual(
      trigger === null ? null : ["ltr", trigger],
    );
    // The tray note no longer promises a combination the desktop may not have granted.
    expect(document.body.textContent).not.toContain("Ctrl+Shift+Space shows it");
  });

  it("offline: exactly the account cards are absent", async () => {
    const titles = () => screen.getAllByRole("heading", { level: 2 }).map((heading) => heading.textContent);
    setup(online);
    await screen.findByRole("region", { name: "Devices" });
    const all = titles();
    cleanup();
    setup({ ...online, offline: true });
    await screen.findByRole("region", { name: "Offline copy" });
    const account = [
      "Recovery",
      "Recovery email",
      "Two-step verification",
      "Devices",
      "Export",
      "Date format",
      "On the website",
      "Delete account",
    ];
    expect(all.filter((title) => !account.includes(title))).toEqual(titles());
    expect(titles()).toEqual([
      "PIN for this computer",
      "Display",
      "Updates",
      // No authenticator on this Linux host: its card is not shown at all.
      "Automatic saving",
      "Offline copy",
      "Import",
      "Settings",
    ]);
  });
});
