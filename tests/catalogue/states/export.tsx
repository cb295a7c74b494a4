// The Export card of the Settings tab: the encrypted form, the warning of a plain file, a refusal, the
// file being prepared, and the saved file's place.
import { newItemFields } from "../../../frontend/items";
import type { HostResult } from "../../../frontend/session";
import type { CatalogueState } from "../state";
import { find, press, scriptedHost, show, state, type } from "./settings";

const card = "settings-export";
const vault = {
  items: ["Mail", "Bank"].map((name, i) => ({
    id: `0b9a3c52-1f00-4c5e-9d7e-2f1b8c0a6d1${String(i)}`,
    data: { ...newItemFields("login"), name },
    version: 1,
    vault: null,
    editable: true,
    updatedAt: "2026-12-01T10:00:00Z",
  })),
};
// Radios 0 to 2, the shared tick 3, then the master password, the file password and its repeat.
const masterField = 4;
const submit = "button[type=submit]";

export const states: readonly CatalogueState[] = [
  state("export-encrypted", { prepare: () => show(card) }),
  state("export-plain", {
    prepare: async () => {
      await press(card, 1, "input[type=radio]");
      await press(card, 0, "input[type=checkbox]");
      await show(card);
    },
  }),
  state("export-mismatch", {
    prepare: async () => {
      await type(card, masterField, "correct horse battery staple");
      await type(card, masterField + 1, "a long file password");
      await type(card, masterField + 2, "a long file pasword");
      await press(card, 0, submit);
      await find(`#${card} [role=alert]:not(:empty)`);
      await show(card, "end");
    },
  }),
  state("export-preparing", {
    vault,
    host: scriptedHost({ fileSave: () => new Promise<HostResult<string | null>>(() => undefined) }),
    prepare: async () => {
      await press(card, 2, "input[type=radio]");
      await type(card, masterField, "correct horse battery staple");
      await press(card, 0, submit);
      await find(`#${card} .busy-line:not(:empty)`);
      await show(card, "end");
    },
  }),
  state("export-saved", {
    vault,
    host: scriptedHost({
      fileSave: (name) => Promise.resolve({ ok: true, value: `/home/sara.ahmed/Documents/Backups/2026/${name}` }),
    }),
    prepare: async () => {
      await press(card, 1, "input[type=radio]");
      await type(card, masterField, "correct horse battery staple");
      await press(card, 0, submit);
      await find(`#${card} .export-path`);
      await show(card, "end");
    },
  }),
];
