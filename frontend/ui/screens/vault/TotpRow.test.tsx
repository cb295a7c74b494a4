// @vitest-environment jsdom
import { cleanup, configure, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { totpVault } from "../../../../tests/catalogue/states/totp";
import { FakeHost } from "../../../test-support/host-fake";
import { scriptedSession, statusOf } from "../../../test-support/scripted-session";
import { pastGuide, renderShell } from "../../../test-support/shell";

vi.setConfig({ testTimeout: 30_000 });
configure({ asyncUtilTimeout: 10_000 });

// Only the clock is faked: timers run for real, so the row's own wake-up on the next second is exercised.
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function openItem(name: string, language: "en" | "ar" = "en") {
  const host = new FakeHost();
  const session = scriptedSession({
    status: statusOf({ state: "unlocked", email: "sara@example.com" }),
    vault: totpVault,
  });
  const { view } = renderShell(session, {
    host,
    stored: { ...pastGuide, "nuvrel.language": language },
    platform: "windows",
  });
  const user = userEvent.setup();
  await user.click(await screen.findByRole("button", { name }));
  const panel = await screen.findByRole("dialog", { name });
  return { host, panel, user, view };
}

// Codes of RFC 6238's SHA-1 seed at 6 digits (oathtool --totp --base32 --now=@59 / @60 gives the same).
const beforeBoundary = { at: 57_000, code: "287 082", left: "3" };
const afterBoundary = { at: 60_000, code: "359 152", left: "30" };

describe("two-step code in the item view", () => {
  it("shows the code and countdown, warns in the last seconds, and moves to the next code on the boundary", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(beforeBoundary.at);
    const { panel } = await openItem("Google");
    const timer = await within(panel).findByRole("timer", { name: "Seconds until the next code: 3" });
    expect(within(panel).getByText(beforeBoundary.code).getAttribute("dir")).toBe("ltr");
    expect(timer.textContent).toBe(beforeBoundary.left);
    expect(timer.classList.contains("ending")).toBe(true);

    vi.setSystemTime(afterBoundary.at);
    await within(panel).findByText(afterBoundary.code);
    const next = within(panel).getByRole("timer");
    expect(next.getAttribute("aria-label")).toBe("Seconds until the next code: 30");
    expect(next.classList.contains("ending")).toBe(false);
    expect(within(panel).queryByText(beforeBoundary.code)).toBeNull();
  });

  it("copies the current code without its space through the host's clipboard command, by keyboard", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(afterBoundary.at + 1_500);
    const { host, panel, user } = await openItem("Google");
    await within(panel).findByText(afterBoundary.code);
    // By keyboard: Tab reaches Copy through the panel's controls, Enter presses it.
    const copy = within(panel).getByRole("button", { name: "Copy Two-step code" });
    for (let presses = 0; presses < 12 && document.activeElement !== copy; presses++) await user.tab();
    expect(document.activeElement).toBe(copy);
    await user.keyboard("{Enter}");
    expect(host.named("clipboard_copy").map((call) => call.args)).toEqual([{ text: "359152" }]);
    expect(await within(panel).findByText(/^Copied\./)).toBeTruthy();
  });

  it("says an unusable secret can't be read, offers no code, and still shows the other fields", async () => {
    const { panel } = await openItem("GitHub");
    expect(await within(panel).findByText("This two-step secret can't be read")).toBeTruthy();
    expect(within(panel).getByText("sara-ahmed")).toBeTruthy();
    expect(within(panel).queryByRole("timer")).toBeNull();
    expect(within(panel).queryByRole("button", { name: "Copy Two-step code" })).toBeNull();
  });

  it.each([
    ["the panel closes", async (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}")],
    ["the vault locks", async (_user: unknown, host: FakeHost) => host.emit("nuvrel://lock", "tray")],
  ] as const)("stops making codes and shows none once %s", async (_case, leave) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(beforeBoundary.at);
    const { host, panel, user } = await openItem("Google");
    await within(panel).findByText(beforeBoundary.code);
    await leave(user, host);
    await vi.waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
    });
    // A row that lived on past its panel would sign again for the next period within a second.
    const sign = vi.spyOn(crypto.subtle, "sign");
    vi.setSystemTime(afterBoundary.at);
    await new Promise((done) => setTimeout(done, 1_500));
    expect(sign).not.toHaveBeenCalled();
    sign.mockRestore();
    expect(document.body.textContent).not.toMatch(/287 ?082|359 ?152/);
  });

  it("labels the row and countdown in Arabic and keeps the code left to right", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(afterBoundary.at);
    const { panel } = await openItem("Google", "ar");
    // The number sits isolated inside the Arabic sentence.
    await within(panel).findByRole("timer", { name: "الثواني المتبقية حتى الرمز التالي: \u206830\u2069" });
    expect(within(panel).getByText("رمز الخطوة الثانية")).toBeTruthy();
    expect(within(panel).getByRole("button", { name: "نسخ رمز الخطوة الثانية" })).toBeTruthy();
    expect(within(panel).getByText(afterBoundary.code).getAttribute("dir")).toBe("ltr");
  });
});
