// @vitest-environment jsdom
import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ItemPayload } from "../../../items";
import type { Host } from "../../../session";
import type { RunAction } from "../../shell/runner";
import { scriptedSession, statusOf } from "../../../test-support/scripted-session";
import { stringsFor } from "../../text";
import type { TabScreenProps } from "../types";
import { GeneratorTab } from ".";

const directRun: RunAction = (action) => action();

const strings = stringsFor("en", "linux", "example.com");
const unlocked = statusOf({ state: "unlocked", email: "sara@example.com" });

function place(
  host: Pick<Host, "clipboardCopy"> | null,
  offline = false,
  session = scriptedSession({ status: unlocked }),
) {
  const status = offline ? { ...unlocked, offline: true as const } : unlocked;
  const props = {
    session,
    status,
    strings,
    display: { shownLanguage: "en" } as TabScreenProps["display"],
    run: directRun,
    runner: { busy: false, error: null, success: null },
    showStatus: () => undefined,
    host: host as Host | null,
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

  it("adds the value to the vault as a new login, and the value stays", async () => {
    const session = scriptedSession({ status: unlocked });
    const saveItem = vi.fn((_id: string | null, _payload: ItemPayload) =>
      Promise.resolve({ ok: true as const, id: "n1" }),
    );
    const user = userEvent.setup();
    place(null, false, { ...session, saveItem });
    await waitFor(() => {
      expect(shown()).toHaveLength(20);
    });
    const value = shown();
    await user.click(screen.getByRole("button", { name: strings.genAddToVault }));
    const editor = within(await screen.findByRole("dialog", { name: strings.add }));
    expect(editor.getByRole("heading", { name: strings.newTitle.login })).toBeTruthy();
    expect(editor.getByLabelText<HTMLInputElement>(strings.fields.password).value).toBe(value);
    await user.type(editor.getByLabelText(strings.fields.name), "Mail");
    await user.click(editor.getByRole("button", { name: strings.save }));
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
    });
    expect(saveItem.mock.calls[0]?.slice(0, 1)).toEqual([null]);
    expect(saveItem.mock.calls[0]?.[1]).toMatchObject({ name: "Mail", password: value, kind: "login" });
    expect(shown()).toBe(value);
    expect(screen.getByText(strings.saved)).toBeTruthy();
  });

  it("offers adding to the vault only online", () => {
    place(null, true);
    expect(screen.queryByRole("button", { name: strings.genAddToVault })).toBeNull();
  });
});
