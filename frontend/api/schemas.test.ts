import { describe, expect, it } from "vitest";
import { ApiClient, HelloApiClient } from "./client";
import { scriptedHttp, success } from "../test-support/scripted-http";
import type { ApiResult } from "./transport";
import * as f from "../test-support/api-fixtures";
import { without } from "../test-support/api-fixtures";

type Op = (api: ApiClient, hello: HelloApiClient) => Promise<ApiResult<unknown>>;

const op = {
  prelogin: (a: ApiClient) => a.prelogin("a@b.c"),
  login: (a: ApiClient) => a.login({ email: "e", authHash: "h", deviceName: "d", replaceDevice: false }),
  secondFactor: (a: ApiClient) => a.secondFactor({ ticket: "t", code: "123456", replaceDevice: false }),
  vaultKey: (a: ApiClient) => a.vaultKey(f.token),
  autoSave: (a: ApiClient) => a.autoSave(f.token),
  setAutoSave: (a: ApiClient) => a.setAutoSave(f.token, { logins: true }),
  items: (a: ApiClient) => a.items(f.token),
  sync: (a: ApiClient) => a.sync(f.token, 0),
  putItem: (a: ApiClient) =>
    a.putItem(f.token, f.itemId, { ...f.folderRecord, encryptedName: "", nameIv: "", nameTag: "", baseVersion: 0 }),
  deleteItem: (a: ApiClient) => a.deleteItem(f.token, f.itemId, 1),
  folders: (a: ApiClient) => a.folders(f.token),
  putFolders: (a: ApiClient) => a.putFolders(f.token, { ciphertext: "", iv: "", tag: "", baseVersion: 0 }),
  shared: (a: ApiClient) => a.shared(f.token),
  putSharedItem: (a: ApiClient) =>
    a.putSharedItem(f.token, f.collectionId, f.itemId, {
      ciphertext: "",
      iv: "",
      tag: "",
      encryptedName: "",
      nameIv: "",
      nameTag: "",
      keyVersion: 1,
      baseVersion: 0,
    }),
  pinSetup: (a: ApiClient) => a.pinSetup(f.token, { authHash: "h", pinAuth: "p" }),
  pinUnlock: (a: ApiClient) => a.pinUnlock(f.token, "p"),
  helloSetup: (_: ApiClient, h: HelloApiClient) => h.helloSetup(f.token, "h"),
  helloUnlock: (_: ApiClient, h: HelloApiClient) => h.helloUnlock(f.token),
} satisfies Record<string, Op>;

async function run(call: Op, data: unknown): Promise<ApiResult<unknown>> {
  const { http } = scriptedHttp(success(data));
  return call(new ApiClient(f.origin, http), new HelloApiClient(f.origin, http));
}

const tokenWith = (body: string) => ({ ...f.tokenRecord, token: body });
const itemWith = (change: Record<string, unknown>) => ({ ...f.itemRecord, ...change });
const listing = (items: unknown[]) => ({ items, revision: 9 });
const page = (changes: unknown[]) => ({ changes, revision: 20, more: false, reset: false });
const sharedWith = (collection: unknown) => ({ ...f.sharedListing, collections: [collection] });

// [case, operation, data, the validated data (undefined: refused with "bad_response")]
const rows: [string, Op, unknown, unknown][] = [
  ["prelogin record", op.prelogin, f.preloginRecord, f.preloginRecord],
  [
    "prelogin with a fractional parameter",
    op.prelogin,
    { ...f.preloginRecord, kdfParams: { ...f.kdfParams, iterations: 2.5 } },
    undefined,
  ],
  [
    "prelogin with a parameter beyond 2^53-1",
    op.prelogin,
    { ...f.preloginRecord, kdfParams: { ...f.kdfParams, memoryKib: 2 ** 53 } },
    undefined,
  ],
  [
    "prelogin with a numeric text parameter",
    op.prelogin,
    { ...f.preloginRecord, kdfParams: { ...f.kdfParams, parallelism: "1" } },
    undefined,
  ],
  ["prelogin salt of another alphabet", op.prelogin, { ...f.preloginRecord, kdfSalt: "AA-_" }, undefined],

  // Access tokens of every flavour; the client never inspects them further.
  ...["nvd_", "nvm_", "nvx_"].map((prefix): [string, Op, unknown, unknown] => [
    `token ${prefix}`,
    op.login,
    tokenWith(prefix + "a".repeat(43)),
    tokenWith(prefix + "a".repeat(43)),
  ]),
  ["token with extra members", op.secondFactor, { ...f.tokenRecord, email: "x" }, f.tokenRecord],
  ["token of 42 characters", op.login, tokenWith(`nvd_${"a".repeat(42)}`), undefined],
  ["token of 44 characters", op.login, tokenWith(`nvd_${"a".repeat(44)}`), undefined],
  ["token with a standard base64 character", op.login, tokenWith(`nvd_${"a".repeat(42)}+`), undefined],
  ["token of an unknown flavour", op.secondFactor, tokenWith(`nva_${"a".repeat(43)}`), undefined],
  ["token with a trailing line feed", op.login, tokenWith(`nvd_${"a".repeat(43)}\n`), undefined],
  ["token record without device id", op.login, without(f.tokenRecord, "deviceId"), undefined],

  // UUIDs: versions 1 to 8 in either case, plus the all-zero and all-f forms.
  ...[
    "00000000-0000-1000-8000-000000000000",
    "ABCDEF01-2345-8ABC-BDEF-0123456789AB",
    "ffffffff-ffff-4fff-afff-ffffffffffff",
    "00000000-0000-0000-0000-000000000000",
    "ffffffff-ffff-ffff-ffff-ffffffffffff",
  ].map((id): [string, Op, unknown, unknown] => [
    `device id ${id}`,
    op.login,
    { ...f.tokenRecord, deviceId: id },
    { ...f.tokenRecord, deviceId: id },
  ]),
  ...[
    "00000000-0000-0000-8000-000000000000",
    "00000000-0000-9000-8000-000000000000",
    "00000000-0000-4000-c000-000000000000",
    "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
    "3f2b8c1e9a4d4e6f8b7a1c2d3e4f5a6b",
    "{3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b}",
    "3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6g",
  ].map((id): [string, Op, unknown, unknown] => [
    `device id ${id}`,
    op.login,
    { ...f.tokenRecord, deviceId: id },
    undefined,
  ]),

  ["vault-key record", op.vaultKey, f.vaultKeyRecord, f.vaultKeyRecord],
  [
    "vault-key field of 1000000 characters",
    op.vaultKey,
    { ...f.vaultKeyRecord, wrapTag: "A".repeat(1_000_000) },
    { ...f.vaultKeyRecord, wrapTag: "A".repeat(1_000_000) },
  ],
  [
    "vault-key field of 1000001 characters",
    op.vaultKey,
    { ...f.vaultKeyRecord, wrapTag: "A".repeat(1_000_001) },
    undefined,
  ],
  // The shape test is loose: any length and padding up to two characters.
  [
    "base64 of unaligned length",
    op.vaultKey,
    { ...f.vaultKeyRecord, wrapIv: "abc" },
    { ...f.vaultKeyRecord, wrapIv: "abc" },
  ],
  ["empty base64", op.vaultKey, { ...f.vaultKeyRecord, wrapIv: "" }, { ...f.vaultKeyRecord, wrapIv: "" }],
  ["base64 with three padding characters", op.vaultKey, { ...f.vaultKeyRecord, wrapIv: "A===" }, undefined],
  ["base64 with padding inside", op.vaultKey, { ...f.vaultKeyRecord, wrapIv: "A=AA" }, undefined],
  ["base64 with white space", op.vaultKey, { ...f.vaultKeyRecord, wrapIv: "AAAA AAAA" }, undefined],
  ["vault-key without kdfParams", op.vaultKey, without(f.vaultKeyRecord, "kdfParams"), undefined],

  ["auto-save preference", op.autoSave, { logins: true, cards: false, more: 1 }, { logins: true, cards: false }],
  ["auto-save without cards", op.setAutoSave, { logins: true }, undefined],
  ["auto-save with a numeric switch", op.autoSave, { logins: 1, cards: false }, undefined],

  [
    "item listing",
    op.items,
    listing([f.itemRecord, { ...f.itemRecord, extra: [1] }]),
    listing([f.itemRecord, f.itemRecord]),
  ],
  ["empty item listing", op.items, listing([]), listing([])],
  ["one item without updatedAt", op.items, listing([f.itemRecord, without(f.itemRecord, "updatedAt")]), undefined],
  ["one item with a null name tag", op.items, listing([f.itemRecord, itemWith({ nameTag: null })]), undefined],
  ["item listing without revision", op.items, { items: [] }, undefined],
  ["item with a fractional version", op.items, listing([itemWith({ version: 1.5 })]), undefined],

  // Each change is read as a tombstone first, then as an item record.
  ["tombstone with item fields", op.sync, page([{ ...f.itemRecord, ...f.tombstone }]), page([f.tombstone])],
  ["tombstones and items in order", op.sync, page([f.itemRecord, f.tombstone]), page([f.itemRecord, f.tombstone])],
  ["deleted false with every item field", op.sync, page([{ ...f.itemRecord, deleted: false }]), page([f.itemRecord])],
  ["deleted false alone", op.sync, page([{ ...f.tombstone, deleted: false }]), undefined],
  ["deleted as text", op.sync, page([{ ...f.tombstone, deleted: "true" }]), undefined],
  ["one bad change among good ones", op.sync, page([f.tombstone, f.itemRecord, { id: f.itemId }]), undefined],
  ["a change that is null", op.sync, page([null]), undefined],
  ["change page without reset", op.sync, without(page([]), "reset"), undefined],
  ["change page with a numeric more", op.sync, { ...page([]), more: 0 }, undefined],

  ["put item answer", op.putItem, { item: f.itemRecord }, { item: f.itemRecord }],
  ["put item answer without item", op.putItem, f.itemRecord, undefined],
  [
    "deletion record",
    op.deleteItem,
    { deleted: true, version: 2, revision: 3 },
    { deleted: true, version: 2, revision: 3 },
  ],
  ["deletion record with deleted false", op.deleteItem, { deleted: false, version: 2, revision: 3 }, undefined],

  ["folder answer", op.folders, { folders: f.folderRecord }, { folders: f.folderRecord }],
  ["folder answer with null", op.folders, { folders: null }, { folders: null }],
  ["folder answer without folders", op.folders, {}, undefined],
  ["put folders answer without version", op.putFolders, { folders: without(f.folderRecord, "version") }, undefined],

  ["shared listing", op.shared, f.sharedListing, f.sharedListing],
  [
    "shared listing without sharing keys",
    op.shared,
    { ...f.sharedListing, keys: null },
    { ...f.sharedListing, keys: null },
  ],
  ["shared listing with keys missing", op.shared, without(f.sharedListing, "keys"), undefined],
  [
    "collection without permission",
    op.shared,
    sharedWith(without(f.collection, "permission")),
    sharedWith(without(f.collection, "permission")),
  ],
  ...["READ", "EDIT", "MANAGE"].map((permission): [string, Op, unknown, unknown] => [
    `collection with ${permission}`,
    op.shared,
    sharedWith({ ...f.collection, permission }),
    sharedWith({ ...f.collection, permission }),
  ]),
  ["collection with permission WRITE", op.shared, sharedWith({ ...f.collection, permission: "WRITE" }), undefined],
  [
    "collection with permission in lower case",
    op.shared,
    sharedWith({ ...f.collection, permission: "edit" }),
    undefined,
  ],
  [
    "collection with a bad seal",
    op.shared,
    sharedWith({ ...f.collection, seal: { ...f.collection.seal, keyTag: 1 } }),
    undefined,
  ],
  [
    "shared item without keyVersion",
    op.shared,
    sharedWith({ ...f.collection, items: [without(f.sharedItemRecord, "keyVersion")] }),
    undefined,
  ],
  [
    "user id of 64 characters",
    op.shared,
    { ...f.sharedListing, userId: "𝒳".repeat(64) },
    { ...f.sharedListing, userId: "𝒳".repeat(64) },
  ],
  ["user id of 65 characters", op.shared, { ...f.sharedListing, userId: "u".repeat(65) }, undefined],
  ["empty user id", op.shared, { ...f.sharedListing, userId: "" }, undefined],
  ["shared write answer", op.putSharedItem, { version: 6 }, { version: 6 }],
  ["shared write answer with a text version", op.putSharedItem, { version: "6" }, undefined],

  // The PIN endpoints leave the share's size to the key derivation; the authenticator's is fixed.
  ["PIN share of any length", op.pinUnlock, { serverShare: "AAAA" }, { serverShare: "AAAA" }],
  ["PIN setup share of 45 characters", op.pinSetup, { serverShare: `A${f.share44}` }, { serverShare: `A${f.share44}` }],
  ["PIN share of another alphabet", op.pinUnlock, { serverShare: "AA_-" }, undefined],
  ["authenticator share of 44 characters", op.helloSetup, { serverShare: f.share44 }, { serverShare: f.share44 }],
  ["authenticator share of 43 characters", op.helloSetup, { serverShare: f.share44.slice(1) }, undefined],
  ["authenticator share of 45 characters", op.helloUnlock, { serverShare: `A${f.share44}` }, undefined],
  ["authenticator share of 44 non-base64 characters", op.helloUnlock, { serverShare: "-".repeat(44) }, undefined],
];

describe("success schemas", () => {
  it.each(rows)("%s", async (_name, call, data, expected) => {
    const result = await run(call, data);
    expect(result).toStrictEqual(
      expected === undefined ? { ok: false, status: 0, code: "bad_response" } : { ok: true, data: expected },
    );
  });
});

// The listing reads its records by hand; a record must fare there exactly as the put answer's schema
// reads it: the same records refused, the same members kept, in the same order.
const recordVariants: [string, unknown][] = [
  ["a whole record", f.itemRecord],
  ["extra members", { extra: 1, ...f.itemRecord, more: "x" }],
  ["members in another order", { updatedAt: f.itemRecord.updatedAt, ...without(f.itemRecord, "updatedAt") }],
  ["the nil id", itemWith({ id: "00000000-0000-0000-0000-000000000000" })],
  ["an id of the wrong variant", itemWith({ id: f.itemId.replace(/^(.{19})./, "$1c") })],
  ["an id in braces", itemWith({ id: `{${f.itemId}}` })],
  ["empty sealed texts", itemWith({ encryptedName: "", nameIv: "", nameTag: "" })],
  ["URL-safe base64", itemWith({ iv: "AA_-" })],
  ["three padding characters", itemWith({ tag: "AA===" })],
  ["a sealed text of 1,000,000 characters", itemWith({ ciphertext: "A".repeat(1_000_000) })],
  ["a sealed text of 1,000,001 characters", itemWith({ ciphertext: "A".repeat(1_000_001) })],
  ["a number as a sealed text", itemWith({ nameTag: 5 })],
  ["a text version", itemWith({ version: "3" })],
  ["a revision of 2^53", itemWith({ revision: 2 ** 53 })],
  ["a negative version", itemWith({ version: -1 })],
  ["a number as updatedAt", itemWith({ updatedAt: 5 })],
  ["no id", without(f.itemRecord, "id")],
  ["null", null],
  ["an array", [f.itemRecord]],
  ["a text", "record"],
];

describe("listing records", () => {
  it.each(recordVariants)("%s", async (_name, record) => {
    const single = await run(op.putItem, { item: record });
    const listed = await run(op.items, listing([f.itemRecord, record]));
    expect(listed).toStrictEqual(
      single.ok ? { ok: true, data: listing([f.itemRecord, (single.data as { item: unknown }).item]) } : single,
    );
    if (listed.ok)
      expect(Object.keys((listed.data as { items: object[] }).items[1] ?? {})).toEqual(Object.keys(f.itemRecord));
  });
});
