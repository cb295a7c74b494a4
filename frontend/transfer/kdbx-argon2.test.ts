// Argon2 KDBX 4 databases. keepassxc-cli 2.7 writes only AES-KDF databases, so kdbxweb writes these
// through our Argon2 hook and the real peer checks them: keepassxc-cli opens each with the password
// (a wrong tag from our build would lock it out) before our reader imports it.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import * as kdbxweb from "kdbxweb";
import { afterAll, describe, expect, it } from "vitest";
import { hostCanDerive } from "./kdbx-argon2";
import { readImportFile } from "./read";

const password = "argon pass";
const dir = mkdtempSync(join(tmpdir(), "nuvrel-argon2-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

async function database(kdf: string): Promise<Uint8Array> {
  const db = kdbxweb.Kdbx.create(new kdbxweb.Credentials(kdbxweb.ProtectedValue.fromString(password)), "Argon");
  db.upgrade();
  db.setKdf(kdf);
  // Small costs keep the test quick; the derivation is the same code at any cost.
  db.header.kdfParameters?.set("M", kdbxweb.VarDictionary.ValueType.UInt64, kdbxweb.Int64.from(8 * 1024 * 1024));
  db.header.kdfParameters?.set("I", kdbxweb.VarDictionary.ValueType.UInt64, kdbxweb.Int64.from(2));
  const group = db.createGroup(db.getDefaultGroup(), "Mail");
  const entry = db.createEntry(group);
  entry.fields.set("Title", "Inbox");
  entry.fields.set("Password", kdbxweb.ProtectedValue.fromString("inbox pw"));
  entry.fields.set("otp", "otpauth://totp/Inbox?secret=JBSWY3DPEHPK3PXP");
  return new Uint8Array(await db.save());
}

describe("KDBX 4 with Argon2", () => {
  it.each([
    ["Argon2d", kdbxweb.Consts.KdfId.Argon2d],
    ["Argon2id", kdbxweb.Consts.KdfId.Argon2id],
  ])("%s: keepassxc-cli opens the file, the import reads it", async (name, kdf) => {
    const bytes = await database(kdf);
    const path = join(dir, `${name}.kdbx`);
    writeFileSync(path, bytes);
    const listed = execFileSync("keepassxc-cli", ["ls", "-R", "-q", path], { input: `${password}\n` }).toString();
    expect(listed).toContain("Inbox");
    const outcome = await readImportFile(bytes, { password });
    if (!outcome.ok) throw new Error(outcome.error);
    expect(outcome.batch.entries.map((e) => e.item)).toEqual([
      expect.objectContaining({
        name: "Inbox",
        password: "inbox pw",
        section: "Mail",
        totpSecret: expect.stringMatching(/^otpauth:/),
      }),
    ]);
    expect(await readImportFile(bytes, { password: "wrong" })).toEqual({ ok: false, error: "wrong_password" });
  });

  it.each<[string, number, number, number, boolean]>([
    ["the account key's shape", 2, 0x13, 16, true],
    ["Argon2d", 0, 0x13, 16, false],
    ["version 1.0", 2, 0x10, 16, false],
    ["a KDBX 32-byte salt", 2, 0x13, 32, false],
  ])("the host derives only %s", (_case, type, version, salt, expected) => {
    expect(hostCanDerive(type, version, salt, { memoryKib: 65536, iterations: 3, parallelism: 1 })).toBe(expected);
  });
});
