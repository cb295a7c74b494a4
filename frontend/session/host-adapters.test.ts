import { describe, expect, it } from "vitest";
import { HelloApiClient } from "../api/client";
import type * as s from "../api/schemas";
import { FakeHost, memorySetting } from "../test-support/host-fake";
import { createHost, type HostPort } from "./host";
import { hostHelloAdapter, hostOfflineCopyStore, hostSecureStore } from "./host-adapters";
import { offlineCopyInSlices, offlineCopyText, readOfflineCopy } from "./offline-copy";
import { deviceId, origin, ScriptedService, token } from "../test-support/test-service";
import type { OfflineCopy } from "./types";

const b64 = (size: number, fill = 1): string => Buffer.alloc(size, fill).toString("base64");
const session = { token, email: "user@example.test", deviceId };
const pinEntry = { deviceId, pinSalt: b64(16), iv: b64(12), ciphertext: b64(32), tag: b64(16) };
const helloEntry = { deviceId, iv: b64(12), ciphertext: b64(32), tag: b64(16) };
const text = (value: unknown): string => JSON.stringify(value);

function storeOver(entries: Record<string, unknown>) {
  const host = new FakeHost();
  for (const [key, value] of Object.entries(entries)) host.entries.set(key, value as string);
  return {
    host,
    store: hostSecureStore(host),
    hello: hostHelloAdapter(host, new HelloApiClient(origin, new ScriptedService().http)),
  };
}

describe("stored entries read back", () => {
  it.each([
    ["an extra member", text({ ...session, extra: 1 })],
    ["a missing member", text({ token, email: session.email })],
    ["an nvx_ token", text({ ...session, token: `nvx_${"T".repeat(43)}` })],
    ["a 42-character token body", text({ ...session, token: `nvd_${"T".repeat(42)}` })],
    ["a token with a character outside the alphabet", text({ ...session, token: `nvd_${"T".repeat(42)}+` })],
    ["an email of 255 characters", text({ ...session, email: "e".repeat(255) })],
    ["an email that is not text", text({ ...session, email: 7 })],
    ["a device id that is not a UUID", text({ ...session, deviceId: "device-1" })],
    ["text that is not JSON", "{token"],
    ["a JSON array", text([token, session.email, deviceId])],
    ["an answer that is not text", 42],
  ])("a session entry with %s is absent", async (_, stored) => {
    const { store } = storeOver({ session: stored });
    expect(await store.loadSession()).toBeNull();
  });

  it("a session entry of 254 characters of email is read", async () => {
    const { store } = storeOver({ session: text({ ...session, email: "e".repeat(254) }) });
    expect(await store.loadSession()).toEqual({ ...session, email: "e".repeat(254) });
  });

  it.each([
    ["the device id in another letter case", text({ ...pinEntry, deviceId: deviceId.toUpperCase() })],
    ["an extra member", text({ ...pinEntry, extra: true })],
    ["a missing tag", text({ ...pinEntry, tag: undefined })],
    ["Base64 with a character outside the alphabet", text({ ...pinEntry, iv: "AAAA-AAAAAAAAAAA" })],
    ["Base64 without its padding", text({ ...pinEntry, pinSalt: b64(16).replace(/=+$/, "") })],
    ["a byte field that is not text", text({ ...pinEntry, ciphertext: [1, 2] })],
  ])("a PIN entry with %s is absent", async (_, stored) => {
    const { store } = storeOver({ pin: stored });
    expect(await store.loadPin(deviceId)).toBeNull();
  });

  it("a PIN entry is read with its bytes decoded, whatever their sizes", async () => {
    const { store } = storeOver({ pin: text({ ...pinEntry, pinSalt: b64(5) }) });
    const record = await store.loadPin(deviceId);
    expect(record?.deviceId).toBe(deviceId);
    expect([record?.pinSalt.length, record?.iv.length, record?.ciphertext.length, record?.tag.length]).toEqual([
      5, 12, 32, 16,
    ]);
  });

  it.each([
    ["an 11-byte iv", text({ ...helloEntry, iv: b64(11) })],
    ["a 31-byte ciphertext", text({ ...helloEntry, ciphertext: b64(31) })],
    ["a 17-byte tag", text({ ...helloEntry, tag: b64(17) })],
    ["its device id in upper case", text({ ...helloEntry, deviceId: deviceId.toUpperCase() })],
    ["another device id", text({ ...helloEntry, deviceId: "0d41402a-bc4b-4a76-b971-9d911017c592" })],
    ["an extra member", text({ ...helloEntry, pinSalt: b64(16) })],
  ])("an authenticator entry with %s is absent", async (_, stored) => {
    const { hello } = storeOver({ hello: stored });
    expect(await hello.loadBlob(deviceId)).toBeNull();
  });

  it("an authenticator entry is found for the device id in any letter case", async () => {
    const { hello } = storeOver({ hello: text(helloEntry) });
    expect((await hello.loadBlob(deviceId.toUpperCase()))?.deviceId).toBe(deviceId);
  });
});

describe("the secure store over host commands", () => {
  it("writes compact JSON with the members in order", async () => {
    const { host, store, hello } = storeOver({});
    await store.saveSession({ ...session, extra: "dropped" } as typeof session);
    const bytes = (n: number) => new Uint8Array(n).fill(1);
    await store.savePin({ deviceId, pinSalt: bytes(16), iv: bytes(12), ciphertext: bytes(32), tag: bytes(16) });
    await hello.saveBlob({ deviceId, iv: bytes(12), ciphertext: bytes(32), tag: bytes(16) });
    expect(host.entries.get("session")).toBe(
      `{"token":"${token}","email":"user@example.test","deviceId":"${deviceId}"}`,
    );
    expect(host.entries.get("pin")).toBe(text(pinEntry));
    expect(host.entries.get("hello")).toBe(text(helloEntry));
  });

  it("deletes the PIN entry of this device or a damaged one, and keeps another device's", async () => {
    const other = { ...pinEntry, deviceId: deviceId.toUpperCase() };
    const cases: Array<[unknown, boolean]> = [
      [text(pinEntry), false],
      [text(other), true],
      ["not json", false],
    ];
    for (const [stored, kept] of cases) {
      const { host, store } = storeOver({ pin: stored });
      await store.deletePin(deviceId);
      expect(host.entries.has("pin")).toBe(kept);
    }
  });

  it("clear removes the session and the PIN but not the authenticator record; clearSession the session only", async () => {
    const all = { session: text(session), pin: text(pinEntry), hello: text(helloEntry) };
    const first = storeOver(all);
    await first.store.clear();
    expect([...first.host.entries.keys()]).toEqual(["hello"]);
    const second = storeOver(all);
    await second.store.clearSession?.();
    expect([...second.host.entries.keys()].sort()).toEqual(["hello", "pin"]);
  });

  it("does not catch a failing store command", async () => {
    const { host, store } = storeOver({});
    host.failing.add("store_get");
    await expect(store.loadSession()).rejects.toThrow("host refused");
  });
});

describe("the authenticator through the host", () => {
  it("reads failures and odd answers as unavailable, cancelled and no signature", async () => {
    const { host, hello } = storeOver({});
    host.failing.add("hello_available").add("hello_create").add("hello_sign");
    expect([await hello.available(), await hello.createKey(), await hello.sign(new Uint8Array([1]))]).toEqual([
      false,
      false,
      null,
    ]);
    const api = new HelloApiClient(origin, new ScriptedService().http);
    const odd: HostPort = {
      postMessage: async (message) => {
        const { name } = JSON.parse(message) as { name: string };
        return JSON.stringify({ ok: true, value: name === "hello_sign" ? [1, 256] : "yes" });
      },
    };
    const adapter = hostHelloAdapter(createHost(odd, {}), api);
    expect([await adapter.available(), await adapter.createKey(), await adapter.sign(new Uint8Array([1]))]).toEqual([
      false,
      false,
      null,
    ]);
  });

  it("sends the challenge as a list of byte values and returns the signature as bytes", async () => {
    const { host, hello } = storeOver({});
    const signature = await hello.sign(new Uint8Array([0, 255, 7]));
    expect(host.named("hello_sign")[0]?.args).toEqual({ challenge: [0, 255, 7] });
    expect(signature).toBeInstanceOf(Uint8Array);
    expect(signature?.length).toBe(32);
  });

  it("deletes the record whatever device it names", async () => {
    const { host, hello } = storeOver({
      hello: text({ ...helloEntry, deviceId: "0d41402a-bc4b-4a76-b971-9d911017c592" }),
    });
    await hello.deleteBlob();
    expect(host.entries.has("hello")).toBe(false);
  });
});

const record = (id: string, extra: Record<string, unknown> = {}): s.ItemRecord => ({
  id,
  ciphertext: b64(40),
  iv: b64(12),
  tag: b64(16),
  encryptedName: b64(8),
  nameIv: b64(12),
  nameTag: b64(16),
  version: 2,
  revision: 9,
  updatedAt: "2026-12-01T10:00:00Z",
  ...extra,
});

const copy: OfflineCopy = {
  deviceId,
  email: "user@example.test",
  revision: 9,
  vaultKey: {
    wrappedVaultKey: b64(32),
    wrapIv: b64(12),
    wrapTag: b64(16),
    kdfSalt: b64(16),
    kdfParams: { memoryKib: 65536, iterations: 3, parallelism: 1 },
  },
  items: [record("4d41402a-bc4b-4a76-b971-9d911017c592")],
  folders: { ciphertext: b64(20), iv: b64(12), tag: b64(16), version: 3 },
};

describe("the offline copy's text", () => {
  it("starts with the format and the device id, holds the records member by member and no token", () => {
    const written = offlineCopyText({
      ...copy,
      token,
      items: [record(copy.items[0]!.id, { token, plaintext: "x" })],
    } as OfflineCopy);
    expect(written.startsWith(`{"format":1,"deviceId":"${deviceId}","email":`)).toBe(true);
    expect(Object.keys(JSON.parse(written) as object)).toEqual([
      "format",
      "deviceId",
      "email",
      "revision",
      "vaultKey",
      "items",
      "folders",
    ]);
    expect(written).not.toContain("token");
    expect(written).not.toContain("plaintext");
    expect(written).not.toContain(" ");
    expect(readOfflineCopy(written)).toEqual(copy);
  });

  const many = Array.from({ length: 1234 }, (_, n) =>
    record(`4d41402a-bc4b-4a76-b971-${String(n).padStart(12, "0")}`, { version: n + 1 }),
  );
  it.each([
    ["no items", { ...copy, items: [] }],
    ["one item and folders", copy],
    ["no folder record", { ...copy, folders: null }],
    ["texts that need escaping", { ...copy, email: 'a"b\\c\u2028@example.test' }],
    ["more items than one slice", { ...copy, items: many }],
    [
      "one of them changed since the last copy",
      { ...copy, items: many.map((r, n) => (n === 700 ? { ...r, version: 9999 } : r)) },
    ],
  ])("made in slices with %s, it is the same text", async (_, value) => {
    let slices = 0;
    const { escaped } = await offlineCopyInSlices(value, () => {
      slices += 1;
      return Promise.resolve();
    });
    // The parts are the insides of one JSON string, as the host message carries it.
    expect(JSON.parse(`"${escaped.join("")}"`)).toBe(offlineCopyText(value));
    // The page is offered a pause before every hundred records.
    expect(slices).toBe(Math.ceil(value.items.length / 100));
  });

  const top = JSON.parse(offlineCopyText(copy)) as Record<string, unknown>;
  it.each([
    ["an extra top-level member", { ...top, token }],
    ["format 2", { ...top, format: 2 }],
    ["format as text", { ...top, format: "1" }],
    ["a negative revision", { ...top, revision: -1 }],
    ["a revision beyond the safe range", { ...top, revision: 2 ** 53 }],
    ["a fractional revision", { ...top, revision: 1.5 }],
    ["a device id that is not a UUID", { ...top, deviceId: "me" }],
    ["an email of 255 characters", { ...top, email: "e".repeat(255) }],
    ["no items member", { ...top, items: undefined }],
    ["an item with a character outside Base64", { ...top, items: [record(copy.items[0]!.id, { iv: "AA-A" })] }],
    ["an item without its version", { ...top, items: [record(copy.items[0]!.id, { version: undefined })] }],
    ["a vault key without parameters", { ...top, vaultKey: { ...copy.vaultKey, kdfParams: undefined } }],
    ["folders that are not a folder record", { ...top, folders: [] }],
  ])("with %s it counts as absent", (_, value) => {
    expect(readOfflineCopy(JSON.stringify(value))).toBeNull();
  });

  it.each([
    ["not JSON", "{"],
    ["not text", 12],
    ["null", null],
  ])("a stored value that is %s counts as absent", (_, value) => {
    expect(readOfflineCopy(value)).toBeNull();
  });

  it("reads a missing folder record as null and drops extra members inside records", () => {
    const { folders: _, ...rest } = top;
    const items = [record(copy.items[0]!.id, { note: "kept out" })];
    expect(readOfflineCopy(JSON.stringify({ ...rest, items }))).toEqual({ ...copy, folders: null });
  });
});

describe("the offline-copy store", () => {
  it("with the setting off reads and writes nothing, and still deletes", async () => {
    const host = new FakeHost();
    host.cacheFile = offlineCopyText(copy);
    const setting = memorySetting(false);
    const cache = hostOfflineCopyStore(host, setting);
    expect(await cache.load()).toBeNull();
    await cache.save(copy);
    expect(host.calls).toEqual([]);
    await cache.clear();
    expect(host.calls.map((call) => call.name)).toEqual(["cache_delete"]);
    expect(host.cacheFile).toBeNull();
  });

  it("writes the copy's text and reads it back; a failing read is no copy", async () => {
    const host = new FakeHost();
    const cache = hostOfflineCopyStore(host, memorySetting(true));
    await cache.save(copy);
    expect(host.named("cache_write")[0]?.args).toEqual({ value: offlineCopyText(copy) });
    expect(await cache.load()).toEqual(copy);
    host.failing.add("cache_read");
    expect(await cache.load()).toBeNull();
  });
});
