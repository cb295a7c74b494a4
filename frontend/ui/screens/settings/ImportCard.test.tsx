// @vitest-environment jsdom
// The Import card in the shell: choosing a file, the preview, the saving, and the refusals in the person's words.
import { cleanup, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import type { ItemPayload } from "../../../items";
import type { SessionStatus, VaultSession } from "../../../session";
import { scriptedSession, statusOf } from "../../../test-support/scripted-session";
import { pastGuide, renderShell } from "../../../test-support/shell";
import { progressWorthDrawing } from "./import-steps";

afterEach(cleanup);

const online = statusOf({
  state: "unlocked",
  email: "sara@example.com",
  deviceId: "0b9a3c52-1f00-4c5e-9d7e-2f1b8c0a6d11",
});
const csv = [
  "name,url,username,password",
  "Mail,https://mail.example.test,me,pw1",
  "Shop,https://shop.example.test,me,pw2",
  ",,,",
].join("\n");

function setup(status: SessionStatus = online) {
  const session: VaultSession = scriptedSession({ status, vault: { items: [] } });
  const saved: ItemPayload[] = [];
  session.saveItem = (_id, payload) => {
    saved.push(payload);
    return Promise.resolve({ ok: true, id: crypto.randomUUID() });
  };
  renderShell(session, { stored: { ...pastGuide, "nuvrel.language": "en" }, initial: { tab: "settings" } });
  return { session, saved };
}

const card = () => screen.findByRole("region", { name: "Import" });
const fileOf = (text: string, name = "export.csv") => new File([text], name, { type: "text/csv" });

// A loaded machine draws slowly; nothing here is about time.
describe("the Import card", { timeout: 30_000 }, () => {
  it("previews a browser CSV, then saves each new login once and says how many", async () => {
    const { saved } = setup();
    const region = await card();
    await userEvent.upload(within(region).getByLabelText("Choose a file"), fileOf(csv));
    await within(region).findByText("In “export.csv”");
    const counts = within(region)
      .getAllByRole("term")
      .map((term) => `${term.textContent ?? ""}: ${term.nextSibling?.textContent ?? ""}`);
    expect(counts).toEqual(["Logins: 2", "Rows that can't be read: 1"]);
    expect(within(region).getByText("Line 4: nothing in it")).toBeTruthy();
    await userEvent.click(within(region).getByRole("button", { name: "Import 2 items" }));
    await within(region).findByText("Import finished: 2 items saved.");
    expect(saved.map((p) => [p.name, p.needsReview, p.folderId])).toEqual([
      ["Mail", false, ""],
      ["Shop", false, ""],
    ]);
  });

  it.each<[string, File, string]>([
    ["a CSV without a known header", fileOf("a,b\n1,2"), "This CSV file has no header row Nuvrel knows."],
    ["a JSON file of no known export", fileOf('{"a":1}'), "Nuvrel can't read this file."],
    ["a file that is not text", new File([new Uint8Array([0xff, 0xfe, 0])], "x.bin"), "damaged or incomplete"],
    ["a damaged KeePass XML", fileOf("<KeePassFile><Root>"), "This file is damaged or incomplete."],
  ])("refuses %s with a clear message and saves nothing", async (_case, file, message) => {
    const { saved } = setup();
    const region = await card();
    await userEvent.upload(within(region).getByLabelText("Choose a file"), file);
    await waitFor(() => expect(within(region).getByRole("alert").textContent).toContain(message));
    expect(saved).toEqual([]);
  });

  it("says import needs the service while the vault is open from the offline copy", async () => {
    setup({ ...online, offline: true });
    const region = await card();
    expect(within(region).getByRole("alert").textContent).toBe(
      "Import needs the service: connect to the internet, then unlock again.",
    );
    expect(within(region).queryByLabelText("Choose a file")).toBeNull();
  });
});

describe("progress drawing", () => {
  it.each<[number, number, number, boolean]>([
    [0, 10_000, 0, true],
    [10_000, 10_000, 9_990, true],
    [49, 10_000, 0, false],
    [50, 10_000, 0, true],
    [3, 5, 2, true],
  ])("saved %i of %i, last drawn at %i: draw %s", (saved, total, drawn, expected) => {
    expect(progressWorthDrawing(saved, total, drawn)).toBe(expected);
  });
});
