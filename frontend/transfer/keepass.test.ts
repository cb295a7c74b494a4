// KeePass files written by a real peer: Debian's keepassxc-cli imports an XML file we write into KDBX
// databases (3.1, and 4 once an entry carries custom data) and exports them again as CSV and XML.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { readImportFile } from "./read";
import type { ImportFormat } from "./types";

const password = "fixture pass";
const longNote = "n".repeat(990) + " — end.";
const uuid = (n: number): string => Buffer.from(new Uint8Array(16).fill(n)).toString("base64");

function source(withCustomData: boolean): string {
  const custom = withCustomData ? "<CustomData><Item><Key>nuvrel-test</Key><Value>1</Value></Item></CustomData>" : "";
  const entry = (n: number, fields: Record<string, string>, extra = ""): string =>
    `<Entry><UUID>${uuid(n)}</UUID>${extra}${Object.entries(fields)
      .map(([k, v]) => `<String><Key>${k}</Key><Value>${v}</Value></String>`)
      .join("")}</Entry>`;
  return `<?xml version="1.0" encoding="UTF-8"?>
<KeePassFile><Meta><Generator>nuvrel tests</Generator></Meta><Root>
<Group><UUID>${uuid(1)}</UUID><Name>Root</Name>
${entry(10, { Title: "Top", UserName: "top", Password: "t&lt;p", URL: "https://top.example.test" }, custom)}
<Group><UUID>${uuid(2)}</UUID><Name>Work</Name>
${entry(11, { Title: "Long note", Notes: longNote })}
<Group><UUID>${uuid(3)}</UUID><Name>Mail</Name>
${entry(12, { Title: "Inbox", UserName: "me@example.test", Password: "inbox", otp: "otpauth://totp/Inbox:me?secret=JBSWY3DPEHPK3PXP&amp;period=30&amp;digits=6&amp;issuer=Inbox", Extra: "kept" })}
</Group></Group></Group></Root></KeePassFile>`;
}

let dir = "";
const file = (name: string): Uint8Array => new Uint8Array(readFileSync(join(dir, name)));

function cli(args: string[], input: string): string {
  return execFileSync("keepassxc-cli", args, { input, cwd: dir, stdio: ["pipe", "pipe", "pipe"] }).toString();
}

beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), "nuvrel-kdbx-"));
  writeFileSync(join(dir, "plain.xml"), source(false));
  writeFileSync(join(dir, "custom.xml"), source(true));
  cli(["import", "-q", "-p", "plain.xml", "v3.kdbx"], `${password}\n${password}\n`);
  cli(["import", "-q", "-p", "custom.xml", "v4.kdbx"], `${password}\n${password}\n`);
  writeFileSync(join(dir, "export.csv"), cli(["export", "-q", "-f", "csv", "v4.kdbx"], `${password}\n`));
  writeFileSync(join(dir, "export.xml"), cli(["export", "-q", "-f", "xml", "v4.kdbx"], `${password}\n`));
});

afterAll(() => {
  if (dir !== "") rmSync(dir, { recursive: true, force: true });
});

describe("KeePass files made by keepassxc-cli", () => {
  it("wrote one database of each version", () => {
    const version = (bytes: Uint8Array): number => (bytes[10] ?? 0) | ((bytes[11] ?? 0) << 8);
    expect(version(file("v3.kdbx"))).toBe(3);
    expect(version(file("v4.kdbx"))).toBe(4);
  });

  it.each<[string, ImportFormat]>([
    ["v3.kdbx", "kdbx"],
    ["v4.kdbx", "kdbx"],
    ["export.csv", "keepassxc-csv"],
    ["export.xml", "keepass-xml"],
  ])("%s: groups become flattened sections, the otp address the two-step secret", async (name, format) => {
    const outcome = await readImportFile(file(name), { password });
    if (!outcome.ok) throw new Error(outcome.error);
    expect(outcome.batch.format).toBe(format);
    expect(outcome.batch.problems).toEqual([]);
    const byName = new Map(outcome.batch.entries.map((e) => [e.item.name, e.item]));
    expect([...byName.keys()].sort()).toEqual(["Inbox", "Long note", "Top"]);
    expect(byName.get("Top")).toMatchObject({ section: "", password: "t<p", url: "https://top.example.test" });
    expect(byName.get("Long note")).toMatchObject({ section: "Work", notes: longNote });
    const inbox = byName.get("Inbox");
    expect(inbox).toMatchObject({ section: "Work / Mail", username: "me@example.test", password: "inbox" });
    expect(inbox?.totpSecret).toMatch(/^otpauth:\/\/totp\/.*secret=JBSWY3DPEHPK3PXP/);
  });

  it("refuses a wrong password and a damaged database, naming which", async () => {
    expect(await readImportFile(file("v4.kdbx"), { password: "not it" })).toEqual({
      ok: false,
      error: "wrong_password",
    });
    expect(await readImportFile(file("v3.kdbx"), { password: "not it" })).toEqual({
      ok: false,
      error: "wrong_password",
    });
    const cut = file("v4.kdbx").slice(0, 300);
    expect(await readImportFile(cut, { password })).toEqual({ ok: false, error: "damaged" });
  });
});
