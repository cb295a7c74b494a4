import { describe, expect, it } from "vitest";
import { encodeUtf8 } from "./bytes";
import { applyFolderEdit, type Folder, openFolders, sealFolders, validateFolders } from "./folders";
import { newItemId } from "./ids";
import { openItem, type SealedItem, sealItem } from "./items";
import { sealBlob } from "./seal";
import { openSharedItem } from "./sharing";
import { err, failure, testDataKey } from "../test-support/crypto-fixtures";

const ID_A = "0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3";
const ID_B = "1a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
const COLLECTION = "2a1b2c3d-4e5f-4a6b-ac7d-8e9fa0b1c2d3";

describe("items", () => {
  it("seals an upper-case id like its lower-case form", async () => {
    const key = await testDataKey();
    const sealed = await sealItem(key, ID_A.toUpperCase(), { name: "Card", number: "4111" });
    expect(sealed.id).toBe(ID_A);
    expect(await openItem(key, { ...sealed, id: ID_A.toUpperCase() })).toEqual({ name: "Card", number: "4111" });
  });

  it("opens bare JSON values and leaves judging them to the caller", async () => {
    const key = await testDataKey();
    for (const text of ["42", "[1,2]", '"x"']) {
      const blob = await sealBlob(key, encodeUtf8(text), encodeUtf8(`nuvrel/v1/item/${ID_A}`));
      expect(await openItem(key, { id: ID_A, ...blob })).toEqual(JSON.parse(text));
    }
  });

  it("refuses blobs in the wrong place and bad content", async () => {
    const key = await testDataKey();
    const a = await sealItem(key, ID_A, { name: "A" });
    const bad = async (text: string | Uint8Array): Promise<SealedItem> => {
      const bytes = typeof text === "string" ? encodeUtf8(text) : text;
      const blob = await sealBlob(key, bytes, encodeUtf8(`nuvrel/v1/item/${ID_A}`));
      return { ...a, ...blob };
    };
    const nameAsPayload = { ...a, ciphertext: a.encryptedName, iv: a.nameIv, tag: a.nameTag };
    const other = await testDataKey();
    const notJson = await bad("{name:");
    const badUtf8 = await bad(Uint8Array.of(0x7b, 0xff, 0x7d));
    const rows: [string, () => Promise<unknown>, unknown][] = [
      ["moved to another id", () => openItem(key, { ...a, id: ID_B }), err("decrypt-failed", "Decryption failed")],
      ["name blob as payload", () => openItem(key, nameAsPayload), err("decrypt-failed", "Decryption failed")],
      ["own item as shared", () => openSharedItem(key, COLLECTION, a), err("decrypt-failed", "Decryption failed")],
      ["another key", () => openItem(other, a), err("decrypt-failed", "Decryption failed")],
      [
        "version 7 id",
        () => openItem(key, { ...a, id: "0a1b2c3d-4e5f-7a6b-9c7d-8e9fa0b1c2d3" }),
        err("invalid-input", "Item id must be a UUID v4"),
      ],
      ["not JSON", () => openItem(key, notJson), err("invalid-item", "Vault item is not valid JSON")],
      ["bad UTF-8", () => openItem(key, badUtf8), err("invalid-item", "Vault item is not valid JSON")],
      [
        "seal with a bad id",
        () => sealItem(key, "not-a-uuid", { name: "x" }),
        err("invalid-input", "Item id must be a UUID v4"),
      ],
    ];
    for (const [name, run, expected] of rows) expect([name, await failure(run())]).toEqual([name, expected]);
  });
});

describe("folder list", () => {
  const emoji40 = "🔐".repeat(40);

  it("seals only ids and names, in order, and opens the member back", async () => {
    const key = await testDataKey();
    const list = [
      { id: ID_B, name: "Banks", colour: "red" },
      { id: ID_A, name: emoji40 },
    ];
    const blob = await sealFolders(key, list);
    const opened = await openFolders(key, blob);
    expect(opened).toEqual([
      { id: ID_B, name: "Banks" },
      { id: ID_A, name: emoji40 },
    ]);
    expect(validateFolders(opened)).toEqual(opened);
  });

  it("opens lists without a folders member as absent, and refuses non-JSON", async () => {
    const key = await testDataKey();
    const label = encodeUtf8("nuvrel/v1/folders");
    expect(await openFolders(key, await sealBlob(key, encodeUtf8('{"other":1}'), label))).toBeUndefined();
    expect(await openFolders(key, await sealBlob(key, encodeUtf8('{"folders":7}'), label))).toBe(7);
    expect(await failure(openFolders(key, await sealBlob(key, encodeUtf8("{"), label)))).toEqual(
      err("invalid-item", "Folder list is not valid JSON"),
    );
  });

  const folder = (i: number): Folder => ({
    id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
    name: `F${i}`,
  });
  const fifty = Array.from({ length: 50 }, (_, i) => folder(i));

  it.each([
    ["51 entries", Array.from({ length: 51 }, (_, i) => folder(i))],
    ["shared id", [folder(1), { ...folder(1), name: "Other" }]],
    ["41-character name", [{ ...folder(1), name: "x".repeat(41) }]],
    ["blank name", [{ ...folder(1), name: "   " }]],
    ["bad id", [{ id: "nope", name: "x" }]],
    ["non-text name", [{ id: ID_A, name: 5 }]],
    ["not an array", { folders: [] }],
    ["null entry", [null]],
  ])("validates %s to the empty list", (_, value) => {
    expect(validateFolders(value)).toEqual([]);
  });

  it("keeps 50 folders, lower-cases ids, trims names and drops extra members", () => {
    expect(validateFolders(fifty)).toHaveLength(50);
    expect(
      validateFolders([
        { id: ID_A.toUpperCase(), name: "  Bills ", x: 1 },
        { id: "018f3e5c-1234-7abc-8def-0123456789ab", name: "v7" },
      ]),
    ).toEqual([
      { id: ID_A, name: "Bills" },
      { id: "018f3e5c-1234-7abc-8def-0123456789ab", name: "v7" },
    ]);
  });

  const list: Folder[] = [
    { id: ID_A, name: "Banks" },
    { id: ID_B, name: "Work" },
  ];
  const newId = newItemId();
  it.each([
    [
      "add",
      list,
      { kind: "add", id: newId, name: "  Travel " },
      { ok: true, folders: [...list, { id: newId, name: "Travel" }] },
    ],
    [
      "add emoji name",
      list,
      { kind: "add", id: newId, name: emoji40 },
      { ok: true, folders: [...list, { id: newId, name: emoji40 }] },
    ],
    ["add existing id", list, { kind: "add", id: ID_A, name: "" }, { ok: true, folders: list }],
    ["add existing id at 50", fifty, { kind: "add", id: fifty[3]!.id, name: "x" }, { ok: true, folders: fifty }],
    ["add at 50, even empty", fifty, { kind: "add", id: newId, name: "" }, { ok: false, error: "limit" }],
    ["add blank", list, { kind: "add", id: newId, name: " \t " }, { ok: false, error: "empty" }],
    ["add 41", list, { kind: "add", id: newId, name: "🔐".repeat(41) }, { ok: false, error: "too_long" }],
    [
      "add duplicate by case and space",
      list,
      { kind: "add", id: newId, name: " bANKS " },
      { ok: false, error: "duplicate" },
    ],
    [
      "rename to own name in other case",
      list,
      { kind: "rename", id: ID_A, name: "BANKS" },
      { ok: true, folders: [{ id: ID_A, name: "BANKS" }, list[1]] },
    ],
    ["rename onto another", list, { kind: "rename", id: ID_A, name: "work" }, { ok: false, error: "duplicate" }],
    ["rename missing", list, { kind: "rename", id: newId, name: "x" }, { ok: false, error: "not_found" }],
    ["remove", list, { kind: "remove", id: ID_A }, { ok: true, folders: [list[1]] }],
    ["remove missing", list, { kind: "remove", id: newId }, { ok: true, folders: list }],
  ] as const)("%s", (_, start, edit, expected) => {
    expect(applyFolderEdit(start, edit, "en")).toEqual(expected);
  });

  it("compares names by the user's locale", () => {
    const turkish = [{ id: ID_A, name: "İstanbul" }];
    expect(applyFolderEdit(turkish, { kind: "add", id: ID_B, name: "istanbul" }, "tr")).toEqual({
      ok: false,
      error: "duplicate",
    });
  });
});
