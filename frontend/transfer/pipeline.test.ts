// The import pipeline against a vault kept in memory: what the preview skips, what a run saves, and how
// a cancelled or failed run is finished by running the same file again.
import { describe, expect, it } from "vitest";
import { applyFolderEdit, type Folder } from "../crypto/folders";
import { newItemId } from "../crypto/ids";
import type { ItemPayload } from "../items";
import type { ItemDetail, ItemSummary, SessionError, SessionStatus } from "../session";
import { summaryOf } from "../test-support/summaries";
import { previewImport, type ImportPreview, type ImportTarget } from "./plan";
import { runImport } from "./run";
import type { ImportBatch, ImportedItem } from "./types";

const blank: ImportedItem = {
  kind: "login",
  name: "",
  username: "",
  password: "",
  url: "",
  notes: "",
  totpSecret: "",
  favorite: false,
  importance: "normal",
  holder: "",
  number: "",
  expiry: "",
  cvv: "",
  pin: "",
  bankName: "",
  iban: "",
  swift: "",
  section: "",
};
const login = (name: string, more: Partial<ImportedItem> = {}): ImportedItem => ({ ...blank, name, ...more });
const batchOf = (...items: ImportedItem[]): ImportBatch => ({
  format: "chromium",
  entries: items.map((item, i) => ({ line: i + 2, item })),
  problems: [{ line: 99, reason: "no_name" }],
});

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/** A vault in memory; saves wait for `gate` so a test can hold them in flight. */
class MemoryVault implements ImportTarget {
  readonly stored = new Map<string, ItemPayload>();
  folders: Folder[] = [];
  offline = false;
  failAfter = Infinity;
  inFlight = 0;
  mostInFlight = 0;
  readonly log: string[] = [];
  gate: () => Promise<void> = () => Promise.resolve();

  status(): SessionStatus {
    return {
      state: "unlocked",
      email: "a@example.test",
      deviceId: null,
      methods: [],
      notice: null,
      pin: false,
      ...(this.offline ? { offline: true as const } : {}),
    };
  }
  async items(): Promise<ItemSummary[]> {
    return [...this.stored].map(([id, data]) =>
      summaryOf({
        id,
        name: data.name,
        kind: (data.kind as ItemSummary["kind"] | undefined) ?? "login",
        subtitle: data.kind === "login" || data.kind === undefined ? text(data.username) : "",
        url: text(data.url),
      }),
    );
  }
  async item(id: string): Promise<ItemDetail | null> {
    const data = this.stored.get(id);
    return data === undefined ? null : { id, data, version: 1, vault: null, editable: true };
  }
  async sections(): Promise<Folder[]> {
    return [...this.folders];
  }
  editSections: ImportTarget["editSections"] = async (edit) => {
    this.log.push(`section ${edit.kind === "remove" ? "" : edit.name}`);
    const result = applyFolderEdit(this.folders, edit);
    if (result.ok) this.folders = result.folders;
    return result;
  };
  saveItem: ImportTarget["saveItem"] = async (id, payload, baseVersion) => {
    expect([id, baseVersion]).toEqual([null, 0]);
    this.inFlight++;
    this.mostInFlight = Math.max(this.mostInFlight, this.inFlight);
    try {
      await this.gate();
      if (this.offline) return { ok: false, error: "offline" as SessionError };
      if (this.stored.size >= this.failAfter) return { ok: false, error: "network" as SessionError };
      const newId = newItemId();
      if (this.#batches === 0) this.savedOutsideBatch++;
      this.stored.set(newId, payload);
      this.log.push(`item ${payload.name}`);
      return { ok: true, id: newId };
    } finally {
      this.inFlight--;
    }
  };

  /** Saves made outside a batch: each would rewrite the whole offline copy. */
  savedOutsideBatch = 0;
  #batches = 0;
  batch: ImportTarget["batch"] = async (work) => {
    this.#batches++;
    try {
      return await work();
    } finally {
      this.#batches--;
    }
  };

  add(item: ImportedItem): void {
    const { section: _s, ...fields } = item;
    this.stored.set(newItemId(), fields);
  }
}

async function preview(vault: MemoryVault, batch: ImportBatch): Promise<ImportPreview> {
  const outcome = await previewImport(vault, batch);
  if (!outcome.ok) throw new Error(outcome.error);
  return outcome.preview;
}

describe("the preview", () => {
  const stored = login("Mail", { username: "me", password: "pw", url: "https://mail.example.test/a" });
  it.each<[string, ImportedItem, "skipped" | "saved"]>([
    ["same login, another path on the same host", { ...stored, url: "mail.example.test/login" }, "skipped"],
    ["same login, other notes and section", { ...stored, notes: "new", section: "Work" }, "skipped"],
    ["another password", { ...stored, password: "pw2" }, "saved"],
    ["another user name", { ...stored, username: "you" }, "saved"],
    ["another host", { ...stored, url: "https://post.example.test" }, "saved"],
    ["another name", { ...stored, name: "Mail 2" }, "saved"],
    ["a card of the same name", { ...stored, kind: "card", username: "", url: "", password: "" }, "saved"],
  ])("a row already in the vault is skipped: %s", async (_case, item, expected) => {
    const vault = new MemoryVault();
    vault.add(stored);
    const plan = await preview(vault, batchOf(item));
    expect(plan.duplicates.length === 1 ? "skipped" : "saved").toBe(expected);
  });

  it("counts by kind, skips a row repeated in the file, keeps the unreadable rows and plans new sections", async () => {
    const vault = new MemoryVault();
    vault.folders = [{ id: newItemId(), name: "Work" }];
    const visa = login("Visa", { kind: "card", number: "4111", section: "Money" });
    const plan = await preview(
      vault,
      batchOf(
        login("A", { section: "work" }),
        visa,
        { ...visa, number: "5500" },
        login("B", { section: "Home / Wifi" }),
        login("A", { section: "work" }),
      ),
    );
    expect(plan.counts).toEqual({ login: 2, card: 2, bank: 0 });
    expect(plan.duplicates.map((d) => d.line)).toEqual([6]);
    expect(plan.problems).toEqual([{ line: 99, reason: "no_name" }]);
    expect(plan.newSections).toEqual(["Money", "Home / Wifi"]);
  });

  it("refuses while the vault is open from the offline copy: import needs the service", async () => {
    const vault = new MemoryVault();
    vault.offline = true;
    expect(await previewImport(vault, batchOf(login("A")))).toEqual({ ok: false, error: "offline" });
  });
});

describe("a run", () => {
  it("creates the sections first, then saves new items with their section, needsReview false", async () => {
    const vault = new MemoryVault();
    const plan = await preview(vault, batchOf(login("A", { section: "Work", totpSecret: "JBSWY3DPEHPK3PXP" })));
    const seen: number[] = [];
    const outcome = await runImport(vault, plan, { onProgress: (p) => seen.push(p.saved) });
    expect(outcome).toEqual({ saved: 1, total: 1, stopped: null });
    expect(seen).toEqual([0, 1]);
    expect(vault.log).toEqual(["section Work", "item A"]);
    const [saved] = vault.stored.values();
    expect(saved).toMatchObject({
      name: "A",
      folderId: vault.folders[0]?.id,
      needsReview: false,
      category: "login",
      totpSecret: "JBSWY3DPEHPK3PXP",
    });
  });

  it("keeps several saves in flight, never more than asked, all in one batch of the session", async () => {
    const vault = new MemoryVault();
    vault.gate = () => new Promise((resolve) => setTimeout(resolve, 1));
    const plan = await preview(vault, batchOf(...Array.from({ length: 20 }, (_, i) => login(`n${String(i)}`))));
    expect((await runImport(vault, plan, { lanes: 4 })).saved).toBe(20);
    expect(vault.mostInFlight).toBe(4);
    expect(vault.savedOutsideBatch).toBe(0);
  });

  it("Cancel lets the saves in flight finish and starts no more; the same file again saves only the rest", async () => {
    const vault = new MemoryVault();
    const controller = new AbortController();
    const waiting: Array<() => void> = [];
    vault.gate = () => new Promise((resolve) => waiting.push(resolve));
    const batch = batchOf(...Array.from({ length: 10 }, (_, i) => login(`n${String(i)}`)));
    const run = runImport(vault, await preview(vault, batch), { lanes: 3, signal: controller.signal });
    await expect.poll(() => waiting.length).toBe(3);
    controller.abort();
    waiting.splice(0).forEach((release) => release());
    expect(await run).toEqual({ saved: 3, total: 10, stopped: "cancelled" });
    expect(vault.stored.size).toBe(3);

    vault.gate = () => Promise.resolve();
    const again = await preview(vault, batch);
    expect([again.toSave.length, again.duplicates.length]).toEqual([7, 3]);
    expect(await runImport(vault, again)).toEqual({ saved: 7, total: 7, stopped: null });
    expect([...vault.stored.values()].map((p) => p.name).sort()).toEqual(batch.entries.map((e) => e.item.name).sort());
  });

  it.each<[string, (vault: MemoryVault) => void, string]>([
    ["a failing service", (vault) => (vault.failAfter = 4), "network"],
    ["the vault going offline", (vault) => (vault.offline = true), "offline"],
  ])("stops at %s and a second run finishes the file without copies", async (_case, fault, error) => {
    const vault = new MemoryVault();
    const batch = batchOf(...Array.from({ length: 9 }, (_, i) => login(`n${String(i)}`)));
    const plan = await preview(vault, batch);
    fault(vault);
    const first = await runImport(vault, plan, { lanes: 2 });
    expect(first.stopped).toBe(error);
    const before = vault.stored.size;
    expect(before).toBeLessThan(9);
    vault.failAfter = Infinity;
    vault.offline = false;
    expect(await runImport(vault, await preview(vault, batch))).toEqual({
      saved: 9 - before,
      total: 9 - before,
      stopped: null,
    });
    expect(vault.stored.size).toBe(9);
  });

  it("saves the items of sections past the limit without a section", async () => {
    const vault = new MemoryVault();
    vault.folders = Array.from({ length: 49 }, (_, i) => ({ id: newItemId(), name: `s${String(i)}` }));
    const plan = await preview(vault, batchOf(login("A", { section: "New" }), login("B", { section: "Newer" })));
    expect([plan.newSections, plan.sectionsLeftOut]).toEqual([["New"], ["Newer"]]);
    expect((await runImport(vault, plan)).stopped).toBeNull();
    const byName = new Map([...vault.stored.values()].map((p) => [p.name, p.folderId]));
    expect(byName.get("A")).toBe(vault.folders.find((f) => f.name === "New")?.id);
    expect(byName.get("B")).toBe("");
  });
});
