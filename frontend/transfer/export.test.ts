// The export files read back through the import detection, the sealed file opened by an independent
// AES-GCM (node's) the way docs/export-format.md describes it, and every refusal of a damaged file.
import { createDecipheriv, createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { base64ToBytes } from "../crypto/base64";
import { defaultKdfParams, deriveMasterKey, minKdfParams, type KdfParams } from "../crypto/kdf";
import { newItemFields } from "../items";
import type { Folder, ItemDetail, ItemSummary } from "../session";
import { collectExport, type ExportContent, type ExportedItem, type ExportSource } from "./export-content";
import { plainCsv, plainJson } from "./export-files";
import { sealedExport, type FileKeyDerivation } from "./export-format";
import { readImportFile } from "./read";
import type { ImportedItem, ReadOutcome } from "./types";

function exported(fields: Partial<ExportedItem>): ExportedItem {
  const { folderId: _folderId, ...blank } = newItemFields(fields.kind ?? "login");
  return { ...blank, section: "", ...fields };
}

const content: ExportContent = {
  sections: ["Work", "بنوك", "Empty"],
  items: [
    exported({
      name: "Mail",
      username: "me@example.test",
      password: '=p,a"ss\nline',
      url: "https://mail.example.test",
      notes: "two\nlines, with a comma",
      totpSecret: "jbsw y3dp",
      favorite: true,
      importance: "very_important",
      section: "Work",
    }),
    exported({
      kind: "card",
      category: "finance",
      name: "بطاقة السفر",
      holder: "سارة",
      number: "4111111111111111",
      expiry: "09/29",
      cvv: "123",
      pin: "0000",
      importance: "sensitive",
      section: "بنوك",
    }),
    exported({ kind: "bank", category: "finance", name: "Savings", iban: "DE89370400440532013000", swift: "COBADEFF" }),
    exported({ name: "Long note", notes: "x".repeat(20000) }),
  ],
};

/** The fields an import carries over, as the file had them. */
function imported(item: ExportedItem): ImportedItem {
  const { kind, name, username, password, url, notes, totpSecret, favorite, importance } = item;
  const { holder, number, expiry, cvv, pin, bankName, iban, swift, section } = item;
  return {
    kind,
    name,
    username,
    password,
    url,
    notes,
    totpSecret,
    favorite,
    importance,
    holder,
    number,
    expiry,
    cvv,
    pin,
    bankName,
    iban,
    swift,
    section,
  };
}

const bytes = (text: string): Uint8Array => new TextEncoder().encode(text);

function batchOf(outcome: ReadOutcome) {
  if (!outcome.ok) throw new Error(`refused: ${outcome.error}`);
  return outcome.batch;
}

// A stand-in for Argon2id where the derivation itself is not under test: fast and still keyed by all three.
const quickDerive: FileKeyDerivation = (password, salt, params) =>
  Promise.resolve(
    new Uint8Array(createHash("sha256").update(password).update(salt).update(JSON.stringify(params)).digest()),
  );

describe("the encrypted export", () => {
  it("reads back whole with its file password, through the import detection and the real Argon2id", async () => {
    const text = await sealedExport(content, "correct horse", { params: minKdfParams });
    expect(text).not.toContain("Mail");
    await expect(readImportFile(bytes(text))).resolves.toEqual({ ok: false, error: "password_needed" });
    await expect(readImportFile(bytes(text), { password: "wrong horse" })).resolves.toEqual({
      ok: false,
      error: "wrong_password",
    });
    const batch = batchOf(await readImportFile(bytes(text), { password: "correct horse" }));
    expect(batch.format).toBe("nuvrel");
    expect(batch.problems).toEqual([]);
    expect(batch.entries).toEqual(content.items.map((item, i) => ({ line: i + 1, item: imported(item) })));
  });

  it("is laid out as documented: node's AES-256-GCM opens it with the Argon2id key and the header as additional data", async () => {
    const file = JSON.parse(await sealedExport(content, "pässword", { params: minKdfParams })) as {
      format: string;
      version: number;
      encrypted: boolean;
      kdf: KdfParams & { algorithm: string; version: number; salt: string };
      cipher: { algorithm: string; iv: string; tag: string };
      data: string;
    };
    expect(file).toMatchObject({ format: "nuvrel-export", version: 1, encrypted: true });
    expect(file.kdf).toMatchObject({ algorithm: "argon2id", version: 19, ...minKdfParams });
    expect(file.cipher.algorithm).toBe("aes-256-gcm");
    const salt = base64ToBytes(file.kdf.salt);
    expect(salt.length).toBe(16);
    const key = await deriveMasterKey("pässword", salt, minKdfParams);
    const { algorithm, version, memoryKib, iterations, parallelism } = file.kdf;
    const aad = JSON.stringify({
      format: "nuvrel-export",
      version: 1,
      kdf: { algorithm, version, memoryKib, iterations, parallelism, salt: file.kdf.salt },
    });
    const decipher = createDecipheriv("aes-256-gcm", key, base64ToBytes(file.cipher.iv));
    decipher.setAAD(bytes(aad));
    decipher.setAuthTag(base64ToBytes(file.cipher.tag));
    const plain = Buffer.concat([decipher.update(base64ToBytes(file.data)), decipher.final()]).toString("utf8");
    expect(JSON.parse(plain)).toEqual({ sections: content.sections, items: content.items });
  });

  it("takes the program's default Argon2id parameters and a fresh salt and IV each time", async () => {
    type Sealed = { kdf: KdfParams & { salt: string }; cipher: { iv: string } };
    const first = JSON.parse(await sealedExport(content, "pw", { derive: quickDerive })) as Sealed;
    const second = JSON.parse(await sealedExport(content, "pw", { derive: quickDerive })) as Sealed;
    expect(first.kdf).toMatchObject(defaultKdfParams);
    expect(first.kdf.salt).not.toBe(second.kdf.salt);
    expect(first.cipher.iv).not.toBe(second.cipher.iv);
  });

  it("refuses a changed or damaged file without reading any of it", async () => {
    const good = JSON.parse(await sealedExport(content, "pw", { params: minKdfParams })) as Record<string, unknown>;
    const kdf = good["kdf"] as Record<string, unknown>;
    const cipher = good["cipher"] as Record<string, unknown>;
    const otherSalt = "AAAAAAAAAAAAAAAAAAAAAA==";
    const cases: [string, Record<string, unknown>, string][] = [
      ["a changed work factor", { ...good, kdf: { ...kdf, iterations: 3 } }, "wrong_password"],
      ["another salt", { ...good, kdf: { ...kdf, salt: otherSalt } }, "wrong_password"],
      ["a changed tag", { ...good, cipher: { ...cipher, tag: otherSalt } }, "wrong_password"],
      ["a cut ciphertext", { ...good, data: (good["data"] as string).slice(8) }, "wrong_password"],
      ["a later version", { ...good, version: 2 }, "unsupported"],
      ["an absurd work factor", { ...good, kdf: { ...kdf, memoryKib: 1 << 30 } }, "damaged"],
      ["another algorithm", { ...good, kdf: { ...kdf, algorithm: "argon2d" } }, "damaged"],
      ["no cipher", { ...good, cipher: undefined }, "damaged"],
      ["bad base64", { ...good, data: "%%%" }, "damaged"],
      ["a short IV", { ...good, cipher: { ...cipher, iv: "AAAA" } }, "damaged"],
      ["a short salt", { ...good, kdf: { ...kdf, salt: "AAAA" } }, "damaged"],
    ];
    for (const [what, file, error] of cases) {
      const outcome = await readImportFile(bytes(JSON.stringify(file)), { password: "pw" });
      expect(outcome, what).toEqual({ ok: false, error });
    }
  });
});

describe("the plain exports", () => {
  it("JSON keeps every field and reads back without a password", async () => {
    const text = plainJson(content);
    expect(JSON.parse(text)).toMatchObject({ format: "nuvrel-export", version: 1, encrypted: false });
    const batch = batchOf(await readImportFile(bytes(text)));
    expect(batch.entries.map((e) => e.item)).toEqual(content.items.map(imported));
  });

  it("JSON rows that break the item rules are named, the rest are kept", async () => {
    const file = JSON.parse(plainJson(content)) as { items: Record<string, unknown>[] };
    file.items[0] = { ...file.items[0], password: "p".repeat(4097) };
    file.items[1] = { ...file.items[1], name: "" };
    file.items[2] = { ...file.items[2], kind: "identity" };
    file.items[3] = { ...file.items[3], section: "s".repeat(41) };
    const batch = batchOf(await readImportFile(bytes(JSON.stringify(file))));
    expect(batch.entries).toEqual([]);
    expect(batch.problems).toEqual([
      { line: 1, reason: "too_long", field: "password" },
      { line: 2, reason: "no_name" },
      { line: 3, reason: "empty" },
      { line: 4, reason: "too_long", field: "name" },
    ]);
  });

  it("CSV is read as a Chromium file, with what has no column in the note", async () => {
    const text = plainCsv(content);
    expect(text.split("\n")[0]).toBe("name,url,username,password,note");
    const batch = batchOf(await readImportFile(bytes(text)));
    expect(batch.format).toBe("chromium");
    const [mail, card, bank, long] = batch.entries.map((e) => e.item);
    expect(mail).toMatchObject({
      name: "Mail",
      url: "https://mail.example.test",
      username: "me@example.test",
      password: '=p,a"ss\nline',
      notes: "two\nlines, with a comma\nTOTP: jbsw y3dp",
    });
    expect(card).toMatchObject({
      name: "بطاقة السفر",
      notes: "Holder: سارة\nNumber: 4111111111111111\nExpiry: 09/29\nCVV: 123\nPIN: 0000",
    });
    expect(bank?.notes).toBe("IBAN: DE89370400440532013000\nSWIFT: COBADEFF");
    expect(long?.notes).toBe("x".repeat(20000));
  });
});

describe("collecting an export", () => {
  const work = "1c2d3e4f-5a6b-4c7d-8e9f-a0b1c2d3e4f5";
  const folders: Folder[] = [
    { id: work, name: "Work" },
    { id: "5d7a9c1e-2b3f-4a6d-8e9f-0a1b2c3d4e5f", name: "Empty" },
  ];
  const summary = (id: string, vault: string | null): ItemSummary => ({ id, vault }) as unknown as ItemSummary;
  const detail = (id: string, name: string, folderId: string): ItemDetail => ({
    id,
    data: { ...newItemFields("login"), name, folderId },
    version: 1,
    vault: null,
    editable: true,
  });
  const details = new Map([
    ["a", detail("a", "Own", work)],
    ["b", detail("b", "Shared", "")],
    ["c", detail("c", "Gone section", "0b8e2a43-4a4e-4c39-9d33-2e1f6b8f1c11")],
  ]);
  const source = (broken = false): ExportSource => ({
    sections: () => Promise.resolve(folders),
    items: () => Promise.resolve([summary("a", null), summary("b", "team"), summary("c", null)]),
    item: (id) => Promise.resolve(broken && id === "c" ? null : (details.get(id) ?? null)),
  });

  it("takes shared items only when asked, and sections by name", async () => {
    const own = await collectExport(source(), { includeShared: false });
    expect(own?.sections).toEqual(["Work", "Empty"]);
    expect(own?.items.map((i) => [i.name, i.section])).toEqual([
      ["Own", "Work"],
      ["Gone section", ""],
    ]);
    expect(own?.items[0]).not.toHaveProperty("folderId");
    const all = await collectExport(source(), { includeShared: true });
    expect(all?.items.map((i) => i.name)).toEqual(["Own", "Shared", "Gone section"]);
  });

  it("gives nothing when an item cannot be read", async () => {
    await expect(collectExport(source(true), { includeShared: false })).resolves.toBeNull();
  });
});
