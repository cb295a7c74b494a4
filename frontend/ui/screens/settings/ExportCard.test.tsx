// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { newItemFields } from "../../../items";
import type { SessionResult } from "../../../session";
import { FakeHost } from "../../../test-support/host-fake";
import { sealedExport } from "../../../transfer/export-format";
import { scriptedSession, statusOf } from "../../../test-support/scripted-session";
import { stringsFor } from "../../text";
import type { TabScreenProps } from "../types";
import { ExportCard } from "./ExportCard";

// jsdom's byte arrays are not WebCrypto's: the sealing itself is tested in node, here only what it is given.
vi.mock("../../../transfer/export-format", async (original) => ({
  ...(await original<typeof import("../../../transfer/export-format")>()),
  sealedExport: vi.fn((content: unknown, password: string) =>
    Promise.resolve(`sealed:${password}:${JSON.stringify(content)}`),
  ),
}));

const status = statusOf({
  state: "unlocked",
  email: "sara@example.com",
  deviceId: "0b9a3c52-1f00-4c5e-9d7e-2f1b8c0a6d11",
});
const strings = stringsFor("en");
const item = (id: string, name: string, vault: string | null) => ({
  id,
  data: { ...newItemFields("login"), name, password: `${name}-pw` },
  version: 1,
  vault,
  editable: true,
  updatedAt: "2026-12-01T10:00:00Z",
});

function setup(answer: (status: SessionResult["status"]) => SessionResult = (s) => ({ status: s })) {
  const session = scriptedSession({
    status,
    vault: { items: [item("a", "Mail", null), item("b", "Team wiki", "v1")] },
    result: answer,
  });
  const confirm = vi.spyOn(session, "confirmPassword");
  const host = new FakeHost();
  host.savePath = "/home/sara/nuvrel-export.csv";
  const props = {
    session,
    status,
    strings,
    host,
    run: (action: () => Promise<SessionResult>) => action(),
    runner: { busy: false, error: null, success: null },
  } as unknown as TabScreenProps;
  render(<ExportCard {...props} />);
  return { confirm, host, user: userEvent.setup() };
}

const field = (label: string): HTMLInputElement => screen.getByLabelText(label);
/** The password fields are uncontrolled: what is typed is simply their value. */
const put = (label: string, text: string): void => {
  field(label).value = text;
};
const savedText = (host: FakeHost): string =>
  new TextDecoder().decode([...host.savedFiles.values()][0] ?? new Uint8Array());

afterEach(cleanup);

describe("the export card", () => {
  it("writes the encrypted file by default, after the master password, and empties every password field", async () => {
    const { confirm, host, user } = setup();
    host.savePath = "/home/sara/export.nuvrel.json";
    await user.type(field(strings.master), "master pw");
    put(strings.exportFilePassword, "file password");
    put(strings.exportFileRepeat, "file password");
    await user.click(screen.getByRole("button", { name: strings.exportSubmit }));
    await screen.findByText("/home/sara/export.nuvrel.json", {}, { timeout: 10_000 });
    expect(confirm).toHaveBeenCalledWith("master pw");
    expect(screen.getByText("Items saved: 1. The file is at:")).toHaveProperty("role", "status");
    for (const label of [strings.master, strings.exportFilePassword, strings.exportFileRepeat])
      expect(field(label).value).toBe("");
    const call = host.calls.find((c) => c.name === "file_save");
    expect(call?.args["name"]).toMatch(/^nuvrel-export-\d{4}-\d{2}-\d{2}\.nuvrel\.json$/);
    // Only the own item: shared ones wait for the tick.
    expect(vi.mocked(sealedExport)).toHaveBeenCalledWith(
      { sections: [], items: [expect.objectContaining({ name: "Mail", password: "Mail-pw" })] },
      "file password",
      {},
    );
    expect(savedText(host)).toMatch(/^sealed:file password:/);
  }, 20_000);

  it("refuses before asking the service when something typed is missing or differs", async () => {
    const rows: [string, string, string, string][] = [
      ["", "file password", "file password", strings.exportMasterRequired],
      ["master pw", "short", "short", strings.exportTooShort],
      ["master pw", "file password", "file passwork", strings.exportMismatch],
    ];
    for (const [masterText, file, again, error] of rows) {
      const { confirm, host, user } = setup();
      put(strings.master, masterText);
      put(strings.exportFilePassword, file);
      put(strings.exportFileRepeat, again);
      await user.click(screen.getByRole("button", { name: strings.exportSubmit }));
      expect(screen.getByRole("alert").textContent, error).toBe(error);
      expect(confirm).not.toHaveBeenCalled();
      expect(host.savedFiles.size).toBe(0);
      expect(field(strings.exportFilePassword).value).toBe("");
      cleanup();
    }
  }, 20_000);

  it("warns before a plain file and writes the browsers' CSV with shared items when ticked", async () => {
    const { host, user } = setup();
    expect(screen.queryByRole("note")).toBeNull();
    await user.click(screen.getByRole("radio", { name: strings.exportCsv }));
    expect(screen.getByRole("note").textContent).toBe(strings.exportPlainWarning);
    expect(screen.queryByLabelText(strings.exportFilePassword)).toBeNull();
    await user.click(screen.getByRole("checkbox", { name: strings.exportShared }));
    await user.type(field(strings.master), "master pw");
    await user.click(screen.getByRole("button", { name: strings.exportSubmit }));
    await screen.findByText("/home/sara/nuvrel-export.csv");
    expect(savedText(host)).toBe("name,url,username,password,note\nMail,,,Mail-pw,\nTeam wiki,,,Team wiki-pw,\n");
  });

  it("writes nothing after a wrong master password, and says so when the dialog is cancelled", async () => {
    const wrong = setup((s) => ({ status: s, error: "wrong_password" }));
    await wrong.user.click(screen.getByRole("radio", { name: strings.exportJson }));
    put(strings.master, "guess");
    await wrong.user.click(screen.getByRole("button", { name: strings.exportSubmit }));
    await waitFor(() => {
      expect(wrong.confirm).toHaveBeenCalled();
    });
    expect(wrong.host.calls.some((c) => c.name === "file_save")).toBe(false);
    cleanup();

    const cancelled = setup();
    cancelled.host.savePath = null;
    await cancelled.user.click(screen.getByRole("radio", { name: strings.exportJson }));
    put(strings.master, "master pw");
    await cancelled.user.click(screen.getByRole("button", { name: strings.exportSubmit }));
    await screen.findByText(strings.exportCancelled);
  });
});
