// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultGeneratorOptions } from "../../../generator";
import { editorFields, newItemFields, type ItemFields, type ItemKind } from "../../../items";
import type { ItemPayload } from "../../../crypto/items";
import type { ItemDetail, ItemWriteResult, SharedVault } from "../../../session";
import { scriptedSession, statusOf } from "../../../test-support/scripted-session";
import type { RunAction } from "../../shell/runner";
import { stringsFor } from "../../text";
import { ConflictScreen, ItemEditor, type ConflictInput, type ItemEditorProps } from ".";

const strings = stringsFor("en", "linux");
const unlocked = statusOf({ state: "unlocked", email: "sara@example.com" });
const run: RunAction = (action) => action();
const banks = { id: "6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f", name: "Banks" };
const goneSection = "7a2b3c4d-5e6f-4a7b-9c8d-1e2f3a4b5c6d";

type SaveCall = [string | null, ItemPayload, number, { readonly collectionId: string } | undefined];

function sessionAnswering(...answers: ItemWriteResult[]) {
  const session = scriptedSession({ status: unlocked });
  const saveItem = vi.fn<(...args: SaveCall) => Promise<ItemWriteResult>>(() =>
    Promise.resolve(answers.shift() ?? { ok: true, id: "new-id" }),
  );
  return { session: { ...session, saveItem }, saveItem };
}

function openEditor(overrides: Partial<ItemEditorProps> = {}, ...answers: ItemWriteResult[]) {
  const { session, saveItem } = sessionAnswering(...answers);
  const events = { onSaved: vi.fn(), onCancel: vi.fn(), onConflict: vi.fn() };
  render(
    <ItemEditor
      session={session}
      strings={strings}
      display={{ shownLanguage: "en" }}
      run={run}
      detail={null}
      kind="login"
      sectionId=""
      sections={[banks]}
      sharedVaults={[]}
      {...events}
      {...overrides}
    />,
  );
  return { saveItem, ...events, user: userEvent.setup({ delay: null }) };
}

const savedPayload = (saveItem: { mock: { calls: SaveCall[] } }, index = 0) => saveItem.mock.calls[index]?.[1];
const field = (label: string) => screen.getByLabelText(label, { selector: "input, textarea, select" });

function stored(
  kind: ItemKind,
  fields: Partial<ItemFields> & Record<string, unknown>,
  vault: string | null = null,
): ItemDetail {
  return { id: "item-1", data: { ...newItemFields(kind), ...fields }, version: 7, vault, editable: true };
}

afterEach(cleanup);

describe("item editor checks", { timeout: 30_000 }, () => {
  it.each([
    ["a name of spaces", { name: "   " }, strings.nameRequired],
    [
      "an address over its limit",
      { name: "Mail", url: "x".repeat(2049) },
      "Check “Website address”: the value is invalid or too long.",
    ],
    [
      "a field without a label of its own",
      { name: "Mail", category: "Not A Category" },
      "Check “Name”: the value is invalid or too long.",
    ],
  ])("%s shows its text and sends nothing", async (_, fields, text) => {
    const editor = openEditor({ initial: { fields } });
    await editor.user.click(screen.getByRole("button", { name: strings.save }));
    expect(screen.getByRole("alert").textContent).toBe(text);
    expect(editor.saveItem).not.toHaveBeenCalled();
  });

  it("trims the name, normalises a card's expiry and keeps the typed name across a change of kind", async () => {
    const editor = openEditor();
    expect(document.activeElement).toBe(field("Name"));
    await editor.user.type(field("Name"), "  Travel card  ");
    await editor.user.click(screen.getByRole("button", { name: "Cards" }));
    expect(screen.getByRole("heading").textContent).toBe("New card");
    await editor.user.type(field("Expiry (MM/YY)"), "3/2031");
    await editor.user.click(screen.getByRole("button", { name: strings.save }));
    expect(savedPayload(editor.saveItem)).toMatchObject({
      name: "Travel card",
      kind: "card",
      category: "finance",
      expiry: "03/31",
      needsReview: false,
    });
    expect(editor.onSaved).toHaveBeenCalledWith("new-id");
  });

  it("keeps members it does not know and saves a changed item against its version", async () => {
    const detail = stored("login", { name: "Mail", needsReview: true, futureMember: { keep: 1 } });
    const editor = openEditor({ detail });
    expect(screen.getByRole("heading").textContent).toBe("Edit “Mail”");
    expect(screen.queryByRole("group", { name: strings.kinds.all })).toBeNull();
    await editor.user.type(field("Username or email"), "sara");
    await editor.user.click(screen.getByRole("button", { name: strings.save }));
    expect(editor.saveItem).toHaveBeenCalledWith("item-1", expect.anything(), 7);
    expect(savedPayload(editor.saveItem)).toMatchObject({
      username: "sara",
      needsReview: false,
      futureMember: { keep: 1 },
    });
  });

  it.each([
    ["offline", "You're offline: editing needs a connection."],
    ["read_only", "You can only read this vault."],
    ["forbidden", "Something went wrong. Try again."],
  ] as const)("a refused save (%s) shows its text", async (code, text) => {
    const editor = openEditor({ initial: { fields: { name: "Mail" } } }, { ok: false, error: code as "offline" });
    await editor.user.click(screen.getByRole("button", { name: strings.save }));
    // The answer comes back through a promise after the click has returned.
    await waitFor(() => {
      expect(screen.getByRole("alert").textContent).toBe(text);
    });
    expect(editor.onSaved).not.toHaveBeenCalled();
  });
});

describe("item editor controls", { timeout: 30_000 }, () => {
  it("Generate fills the password from the stored options and shows it; Show and Hide name their field", async () => {
    const options = {
      ...defaultGeneratorOptions,
      password: { ...defaultGeneratorOptions.password, length: 12, upper: false, lower: false, symbols: false },
    };
    const editor = openEditor({ generatorOptions: () => options });
    const password = field("Password") as HTMLInputElement;
    expect(password.type).toBe("password");
    await editor.user.click(screen.getByRole("button", { name: strings.gen.generate }));
    expect(password.value).toMatch(/^[0-9]{12}$/);
    expect(password.type).toBe("text");
    await editor.user.click(screen.getByRole("button", { name: "Hide Password" }));
    expect(password.type).toBe("password");
    expect(screen.getByRole("button", { name: "Show Password" })).toBeTruthy();
    expect(password.getAttribute("dir")).toBe("ltr");
    expect(password.getAttribute("autocomplete")).toBe("off");
  });

  it("a preselected section is saved for a personal item; a shared target hides the section and empties it", async () => {
    const vaults: SharedVault[] = [
      { id: "v-edit", name: "Finance", editable: true },
      { id: "v-read", name: "Read", editable: false },
    ];
    const editor = openEditor({ sectionId: banks.id, sharedVaults: vaults, initial: { fields: { name: "Mail" } } });
    const saveIn = field(strings.saveIn) as HTMLSelectElement;
    expect(Array.from(saveIn.options, (option) => option.text)).toEqual(["My personal vault", "Shared: Finance"]);
    expect((field(strings.sectionField) as HTMLSelectElement).value).toBe(banks.id);
    await editor.user.click(screen.getByRole("button", { name: strings.save }));
    expect(savedPayload(editor.saveItem)).toMatchObject({ folderId: banks.id });
    expect(editor.saveItem.mock.calls[0]?.[3]).toBeUndefined();

    await editor.user.selectOptions(saveIn, "v-edit");
    expect(screen.queryByLabelText(strings.sectionField)).toBeNull();
    await editor.user.click(screen.getByRole("button", { name: strings.save }));
    expect(editor.saveItem.mock.calls[1]?.[3]).toEqual({ collectionId: "v-edit" });
    expect(savedPayload(editor.saveItem, 1)).toMatchObject({ folderId: "" });
  });

  it("offers no Save in without an editable shared vault, and none when editing", () => {
    openEditor({ sharedVaults: [{ id: "v-read", name: "Read", editable: false }] });
    expect(screen.queryByLabelText(strings.saveIn)).toBeNull();
    cleanup();
    openEditor({
      detail: stored("login", { name: "Mail" }),
      sharedVaults: [{ id: "v", name: "Team", editable: true }],
    });
    expect(screen.queryByLabelText(strings.saveIn)).toBeNull();
  });

  it("a section that no longer exists is kept unless another is picked; a shared item has no section", async () => {
    const editor = openEditor({ detail: stored("login", { name: "Mail", folderId: goneSection }) });
    const section = field(strings.sectionField) as HTMLSelectElement;
    expect(Array.from(section.options, (option) => option.text)).toEqual(["No section", "No section", "Banks"]);
    expect(section.value).toBe(goneSection);
    await editor.user.click(screen.getByRole("button", { name: strings.save }));
    expect(savedPayload(editor.saveItem)).toMatchObject({ folderId: goneSection });
    cleanup();
    const sharedEditor = openEditor({ detail: stored("bank", { name: "Salary", folderId: banks.id }, "Finance") });
    expect(screen.queryByLabelText(strings.sectionField)).toBeNull();
    await sharedEditor.user.click(screen.getByRole("button", { name: strings.save }));
    expect(savedPayload(sharedEditor.saveItem)).toMatchObject({ folderId: "" });
  });

  it("a version conflict hands the base, my checked version and theirs to the conflict screen", async () => {
    const theirs = { ...stored("login", { name: "Mail", password: "theirs" }), version: 8 };
    const editor = openEditor(
      { detail: stored("login", { name: "Mail", password: "base" }) },
      { ok: false, error: "version_conflict", theirs },
    );
    await editor.user.clear(field("Password"));
    await editor.user.type(field("Password"), "mine");
    await editor.user.click(screen.getByRole("button", { name: strings.save }));
    const conflict = editor.onConflict.mock.calls[0]?.[0] as ConflictInput;
    expect(conflict.base.password).toBe("base");
    expect(conflict.mine.password).toBe("mine");
    expect(conflict.attempted).toMatchObject({ password: "mine" });
    expect(conflict.theirs).toBe(theirs);
  });
});

describe("conflict screen", { timeout: 30_000 }, () => {
  const base: ItemFields = editorFields({ ...newItemFields("login"), name: "Mail", password: "base", notes: "base" });

  function openConflict(mine: ItemFields, theirs: ItemDetail | null, ...answers: ItemWriteResult[]) {
    const { session, saveItem } = sessionAnswering(...answers);
    const events = { onSaved: vi.fn(), onDropped: vi.fn(), onConflict: vi.fn() };
    render(
      <ConflictScreen
        session={session}
        strings={strings}
        run={run}
        conflict={{ id: "item-1", base, mine, attempted: { ...mine, extra: true }, theirs }}
        {...events}
      />,
    );
    return { saveItem, ...events, user: userEvent.setup({ delay: null }) };
  }
  const theirVersion = (fields: Partial<ItemFields>): ItemDetail => ({
    id: "item-1",
    data: { ...base, ...fields, unknownToUs: "kept" },
    version: 9,
    vault: null,
    editable: true,
  });

  it("saves at once, once, when no field is asked, holding both changes", async () => {
    const conflict = openConflict({ ...base, notes: "mine" }, theirVersion({ password: "theirs" }));
    await waitFor(() => {
      expect(conflict.onSaved).toHaveBeenCalledWith("new-id");
    });
    expect(conflict.saveItem).toHaveBeenCalledTimes(1);
    expect(conflict.saveItem.mock.calls[0]?.[0]).toBe("item-1");
    expect(conflict.saveItem.mock.calls[0]?.[2]).toBe(9);
    expect(savedPayload(conflict.saveItem)).toMatchObject({ notes: "mine", password: "theirs", unknownToUs: "kept" });
    expect(screen.queryByRole("radio")).toBeNull();
  });

  it.each([
    ["Mine", "mine"],
    ["The other version", "theirs"],
  ])("asks only the password, masked until Show; choosing %s keeps my other changes", async (choice, password) => {
    const conflict = openConflict(
      { ...base, password: "mine", favorite: true },
      theirVersion({ password: "theirs", notes: "theirs" }),
    );
    expect(screen.getByText(strings.conflictBody)).toBeTruthy();
    const groups = screen.getAllByRole("group");
    expect(groups.map((group) => group.querySelector("legend")?.textContent)).toEqual(["Password"]);
    expect(screen.getAllByText("••••••••")).toHaveLength(2);
    await conflict.user.click(screen.getByRole("button", { name: strings.show }));
    expect(screen.getByText("theirs")).toBeTruthy();
    expect(screen.getByRole<HTMLInputElement>("radio", { name: /^Mine/ }).checked).toBe(true);
    await conflict.user.click(screen.getByRole("radio", { name: new RegExp(`^${choice}`) }));
    await conflict.user.click(screen.getByRole("button", { name: strings.saveMerged }));
    expect(savedPayload(conflict.saveItem)).toMatchObject({ password, favorite: true, notes: "theirs" });
  });

  it("an Arabic note keeps its own direction and full stop; an address reads left to right", () => {
    openConflict(
      { ...base, notes: "غيّرتها هنا.", url: "https://mine.example" },
      theirVersion({ notes: "غُيّرت هناك.", url: "https://theirs.example" }),
    );
    for (const [value, dir] of [
      ["غيّرتها هنا.", "auto"],
      ["غُيّرت هناك.", "auto"],
      ["https://mine.example", "ltr"],
      ["https://theirs.example", "ltr"],
    ]) {
      expect(screen.getByText(value ?? "").getAttribute("dir"), value).toBe(dir);
    }
  });

  it("a further conflict opens a new screen; other codes show their text; Drop mine names their item", async () => {
    const newer = theirVersion({ password: "newer" });
    const conflict = openConflict(
      { ...base, password: "mine" },
      theirVersion({ password: "theirs" }),
      { ok: false, error: "version_conflict", theirs: newer },
      { ok: false, error: "network" },
    );
    await conflict.user.click(screen.getByRole("button", { name: strings.saveMerged }));
    expect(conflict.onConflict).toHaveBeenCalledWith(expect.objectContaining({ theirs: newer, base }));
    // The button reads "Loading…" until the screen has drawn the end of the save.
    await conflict.user.click(await screen.findByRole("button", { name: strings.saveMerged }));
    await waitFor(() => {
      expect(screen.getByRole("alert").textContent).toBe("Couldn't reach the server. Check your connection.");
    });
    await conflict.user.click(screen.getByRole("button", { name: strings.discard }));
    expect(conflict.onDropped).toHaveBeenCalledWith("item-1");
  });

  it("an item deleted elsewhere can be saved as a new personal item or dropped", async () => {
    const conflict = openConflict({ ...base, password: "mine" }, null);
    expect(screen.getByText(strings.conflictDeleted)).toBeTruthy();
    await conflict.user.click(screen.getByRole("button", { name: strings.saveAsNew }));
    expect(conflict.saveItem).toHaveBeenCalledWith(null, expect.objectContaining({ password: "mine", extra: true }), 0);
    expect(conflict.onSaved).toHaveBeenCalledWith("new-id");
    const drop = screen.getByRole<HTMLButtonElement>("button", { name: strings.discard });
    // Disabled until the screen has drawn the end of the save.
    await waitFor(() => {
      expect(drop.disabled).toBe(false);
    });
    await conflict.user.click(drop);
    expect(conflict.onDropped).toHaveBeenCalledWith(null);
  });
});
