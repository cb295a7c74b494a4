// Export and back in Chromium against the reference service: the Export card writes the encrypted file
// (through the page's stand-in for the host's save dialog), the file is read with its password by the
// import reader, its items are saved into a new account through a session, and the new account holds the
// same items: names, every field, sections, favourites, importance and two-step secrets.
import { randomUUID } from "node:crypto";
import { describe, expect, it } from "vitest";
import { newItemFields, readItemPayload, type ItemFields } from "../../frontend/items";
import type { VaultSession } from "../../frontend/session/index";
import { readImportFile } from "../../frontend/transfer/read";
import { stringsFor } from "../../frontend/ui/text";
import { openForTheFile } from "./support/for-the-file";
import { openVaultPage, otherDevice } from "./support/fresh-account";

const stamp = String(Date.now());
const password = "amber valley 93 lantern";
const filePassword = "a file password of its own";
const s = stringsFor("en", "linux");

const sections = ["Work", "بنوك"];
type Seed = Partial<ItemFields> & { readonly section?: string };
const seeds: readonly Seed[] = [
  {
    name: "Mail",
    username: "sara@mail.test",
    password: '=p,a"ss',
    url: "https://mail.test/login",
    notes: "two\nlines",
    totpSecret: "JBSWY3DPEHPK3PXP",
    favorite: true,
    importance: "very_important",
    section: "Work",
  },
  {
    kind: "card",
    category: "finance",
    name: "بطاقة السفر",
    holder: "سارة أحمد",
    number: "4111111111111111",
    expiry: "09/29",
    cvv: "123",
    pin: "0000",
    importance: "sensitive",
    section: "بنوك",
  },
  { kind: "bank", category: "finance", name: "Savings", iban: "DE89370400440532013000", swift: "COBADEFF" },
  { name: "Forum", username: "reader", password: "hunter2", totpSecret: "otpauth://totp/Forum:reader?secret=GEZDGNBV" },
];

function account(email: string): Promise<VaultSession> {
  return otherDevice(vault.service, { email, password });
}

/** Each item as a comparable row: every field, the section by name. */
async function contents(session: VaultSession): Promise<Record<string, unknown>[]> {
  const names = new Map((await session.sections()).map((f) => [f.id, f.name]));
  const rows: Record<string, unknown>[] = [];
  for (const summary of await session.items()) {
    const fields = readItemPayload((await session.item(summary.id))?.data);
    if (fields === null) throw new Error(`unreadable item ${summary.name}`);
    const { folderId, needsReview: _review, ...rest } = fields;
    rows.push({ ...rest, section: names.get(folderId) ?? "" });
  }
  return rows.sort((a, b) => String(a["name"]).localeCompare(String(b["name"])));
}

// The items go into sections made first, so they are saved here rather than handed over.
const vault = openForTheFile(() =>
  openVaultPage({ email: `export-${stamp}@example.test`, password }, [], async (other) => {
    const ids = new Map<string, string>();
    for (const name of sections) {
      const id = randomUUID();
      expect(await other.editSections({ kind: "add", id, name })).toMatchObject({ ok: true });
      ids.set(name, id);
    }
    for (const { section, ...seed } of seeds) {
      const payload = { ...newItemFields(seed.kind ?? "login"), ...seed, folderId: ids.get(section ?? "") ?? "" };
      expect(await other.saveItem(null, payload, 0)).toMatchObject({ ok: true });
    }
  }),
);

describe("export and import again", { timeout: 240_000 }, () => {
  it("gives a new account the same items from the encrypted file", async () => {
    await vault.page.locator("nav.side-nav").getByRole("button", { name: s.tabs.settings, exact: true }).click();
    const card = vault.page.locator("#settings-export");
    await card.getByLabel(s.master, { exact: true }).fill(password);
    await card.getByLabel(s.exportFilePassword, { exact: true }).fill(filePassword);
    await card.getByLabel(s.exportFileRepeat, { exact: true }).fill(filePassword);
    await card.getByRole("button", { name: s.exportSubmit }).click();
    await card.getByText(`Items saved: ${String(seeds.length)}.`, { exact: false }).waitFor({ timeout: 120_000 });
    const saved = await vault.page.evaluate(() => window.vaultPage?.saved ?? []);
    expect(saved).toHaveLength(1);
    expect(saved[0]?.name).toMatch(/^nuvrel-export-\d{4}-\d{2}-\d{2}\.nuvrel\.json$/);
    const file = Uint8Array.from(saved[0]?.bytes ?? []);
    expect(new TextDecoder().decode(file)).not.toContain("hunter2");

    const read = await readImportFile(file, { password: filePassword });
    if (!read.ok) throw new Error(`refused: ${read.error}`);
    expect(read.batch.problems).toEqual([]);

    // Saved the way an import saves: sections first, then each item as a new one.
    const target = await account(`import-${stamp}@example.test`);
    const ids = new Map<string, string>();
    for (const name of new Set(read.batch.entries.map((e) => e.item.section).filter((n) => n !== ""))) {
      const id = randomUUID();
      expect(await target.editSections({ kind: "add", id, name })).toMatchObject({ ok: true });
      ids.set(name, id);
    }
    for (const { item } of read.batch.entries) {
      const { section, ...fields } = item;
      const payload = {
        ...newItemFields(item.kind),
        ...fields,
        folderId: ids.get(section) ?? "",
      };
      expect(await target.saveItem(null, payload, 0)).toMatchObject({ ok: true });
    }
    await target.sync(true);
    expect(await contents(target)).toEqual(await contents(vault.other));
  });
});
