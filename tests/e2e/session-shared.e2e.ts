// Shared collections against the reference service: a key pair and collections installed with the
// service's admin command (sealed here, playing the website and the other members), listed, read
// and written with each permission.
import { randomBytes } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient } from "../../frontend/api/client";
import { browserHttp } from "../../frontend/api/http";
import type { VaultSession } from "../../frontend/session/index";
import {
  type Member,
  sealCollectionKey,
  sealCollectionName,
  sharedItemRecord,
} from "../../frontend/test-support/sharing-fixture";
import { MemoryStore } from "../../frontend/test-support/test-service";
import { otherDevice } from "./support/fresh-account";
import { type RunningService, startService } from "./support/service";
import { giveSharingKeys, installCollection } from "./support/sharing";

const email = `shared-${Date.now()}@example.test`;
const password = "correct horse battery staple";

let service: RunningService;
let api: ApiClient;
const store = new MemoryStore();
let session: VaultSession;
let member: Member;
const collections: Record<"family" | "team" | "archive", { id: string; key: Uint8Array }> = {} as never;
const items: Record<string, string> = {};

const install = (name: string, permission: "READ" | "EDIT" | "MANAGE") =>
  installCollection(service, member, email, name, permission);

beforeAll(async () => {
  service = await startService();
  api = new ApiClient(service.origin, browserHttp());
  session = await otherDevice(service, { email, password }, [], { api, store });

  member = await giveSharingKeys(service, api, store.session?.token ?? "", { email, password });
  collections.family = await install("Family", "EDIT");
  collections.team = await install("Team", "MANAGE");
  collections.archive = await install("Archive", "EDIT");
});

afterAll(async () => {
  await service?.stop();
});

describe("shared collections against the reference service", () => {
  it("lists the installed collections after a synchronisation", async () => {
    expect(session.sharedVaults()).toEqual([]);
    await session.sync(true);
    expect(session.sharedVaults()).toEqual([
      { id: collections.family.id, name: "Family", editable: true },
      { id: collections.team.id, name: "Team", editable: true },
      { id: collections.archive.id, name: "Archive", editable: true },
    ]);
  });

  it("saves into editable collections and reads the items back", async () => {
    for (const [key, name] of [
      ["family", "Wi-Fi"],
      ["team", "Build server"],
      ["archive", "Old router"],
    ] as const) {
      const saved = await session.saveItem(null, { name, password: `${key}-secret` }, 0, {
        collectionId: collections[key].id,
      });
      if (!saved.ok) throw new Error(`${key}: ${saved.error}`);
      items[key] = saved.id;
    }
    expect(await session.saveItem(items.family!, { name: "Wi-Fi", password: "changed" }, 1)).toEqual({
      ok: true,
      id: items.family,
    });
    expect(await session.item(items.family!)).toEqual({
      id: items.family,
      data: { name: "Wi-Fi", password: "changed" },
      version: 2,
      vault: "Family",
      editable: true,
    });
    expect((await session.items()).map((row) => [row.name, row.vault])).toEqual([
      ["Build server", "Team"],
      ["Old router", "Archive"],
      ["Wi-Fi", "Family"],
    ]);
  });

  it("answers read_only once the permission is withdrawn, and keeps showing the items", async () => {
    await service.admin("set-permission", { collectionId: collections.archive.id, email, permission: "READ" });
    expect(await session.saveItem(items.archive!, { name: "Old router", password: "x" }, 1)).toEqual({
      ok: false,
      error: "read_only",
    });
    expect(session.sharedVaults().find((vault) => vault.id === collections.archive.id)).toEqual({
      id: collections.archive.id,
      name: "Archive",
      editable: false,
    });
    expect(await session.deleteItem(items.archive!, 1)).toEqual({ ok: false, error: "read_only" });
    expect(await session.item(items.archive!)).toMatchObject({ data: { password: "archive-secret" }, editable: false });
  });

  it("meets a replaced collection key with the conflict step and writes under the new key", async () => {
    // The website replaces the key: members, name and items sealed anew under version 2.
    const key = new Uint8Array(randomBytes(32));
    const moved = sharedItemRecord(
      key,
      collections.team.id,
      { name: "Build server", password: "rotated" },
      { id: items.team!, keyVersion: 2 },
    );
    const { id, ciphertext, iv, tag, encryptedName, nameIv, nameTag } = moved;
    await service.admin("replace-key", {
      collectionId: collections.team.id,
      keyVersion: 2,
      ...sealCollectionName(key, collections.team.id, "Team"),
      seals: [{ email, seal: sealCollectionKey(key, member, collections.team.id, 2) }],
      items: [{ id, ciphertext, iv, tag, encryptedName, nameIv, nameTag }],
    });
    const clash = await session.saveItem(items.team!, { name: "Build server", password: "mine" }, 1);
    expect(clash).toMatchObject({
      ok: false,
      error: "version_conflict",
      theirs: { data: { password: "rotated" }, vault: "Team" },
    });
    if (clash.ok || !clash.theirs) return;
    expect(
      await session.saveItem(items.team!, { name: "Build server", password: "mine" }, clash.theirs.version),
    ).toEqual({ ok: true, id: items.team });
  });

  it("deletes from a collection it may edit", async () => {
    const version = (await session.item(items.team!))?.version ?? 0;
    expect(await session.deleteItem(items.team!, version)).toEqual({ ok: true, id: items.team });
    expect((await session.items()).map((row) => row.name)).toEqual(["Old router", "Wi-Fi"]);
  });
});
