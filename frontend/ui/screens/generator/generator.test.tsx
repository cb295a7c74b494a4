// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Host } from "../../../session";
import { scriptedSession, statusOf } from "../../shell/scripted-session";
import { stringsFor } from "../../text";
import type { TabScreenProps } from "../types";
import { GeneratorTab } from ".";

const strings = stringsFor("en", "linux", "example.com");
const unlocked = statusOf({ state: "unlocked", email: "sara@example.com" });

function place(host: Pick<Host, "clipboardCopy"> | null, offline = false) {
  const status = offline ? { ...unlocked, offline: true as const } : unlocked;
  const props = {
    session: scriptedSession({ status }),
    status,
    strings,
    display: {} as TabScreenProps["display"],
    run: () => Promise.resolve(null),
    runner: { busy: false, error: null, success: null },
    showStatus: () => undefined,
    host: host as Host | null,
    openPanel: vi.fn(),
    closePanel: () => undefined,
    panelOpen: false,
    showTab: () => undefined,
    setSharedVaultCount: () => undefined,
    update: null,
  } satisfies TabScreenProps;
  render(<GeneratorTab {...props} />);
  return props;
}

const shown = () => screen.getByLabelText(strings.gen.output).textContent ?? "";

beforeEach(() => {
  localStorage.clear();
});
afterEach(cleanup);

describe("generator tab", () => {
  it("refuses to turn off the last set, and stored options with every set off still make lower-case values", async () => {
    localStorage.setItem(
      "nuvrel.generator",
      JSON.stringify({ password: { length: 8, upper: false, lower: false, digits: false, symbols: false } }),
    );
    const user = userEvent.setup();
    place(null);
    await waitFor(() => {
      expect(shown()).toMatch(/^[a-z]{8}$/);
    });
    await user.click(screen.getByLabelText(strings.gen.digits));
    await waitFor(() => {
      expect(shown()).toMatch(/^[2-9]{8}$/);
    });
    expect(screen.getByText("Strength: Weak")).toBeTruthy();
    await user.click(screen.getByLabelText(strings.gen.digits));
    expect(screen.getByLabelText<HTMLInputElement>(strings.gen.digits).checked).toBe(true);
    expect(JSON.parse(localStorage.getItem("nuvrel.generator") ?? "{}")).toMatchObject({
      password: { digits: true, upper: false },
    });
  });

  it.each([
    ["copied", { ok: true as const, value: null }, strings.copied],
    ["refused", { ok: false as const, error: "clipboard" }, strings.errors.copy_failed],
  ])("copy through the host: %s", async (_, answer, line) => {
    const clipboardCopy = vi.fn(() => Promise.resolve(answer));
    const user = userEvent.setup();
    place({ clipboardCopy });
    await waitFor(() => {
      expect(shown()).toHaveLength(20);
    });
    await user.click(screen.getByRole("button", { name: strings.copy }));
    expect(clipboardCopy).toHaveBeenCalledWith(shown());
    expect(await screen.findByText(line)).toBeTruthy();
  });

  it("offers adding to the vault only online", () => {
    place(null, true);
    expect(screen.queryByRole("button", { name: strings.genAddToVault })).toBeNull();
  });
});
