// The Import card's states: a file is handed to the field the way the system's chooser does, then the card
// is scrolled into view. The vault already holds one of the file's logins, so the preview skips it.
import type { ScriptedVault } from "../../../frontend/test-support/scripted-session";
import { statusOf } from "../../../frontend/test-support/scripted-session";
import type { CatalogueState } from "../state";

const unlocked = statusOf({ state: "unlocked", email: "sara.ahmed@example.com", deviceId: null });

const browserCsv = [
  "name,url,username,password,note",
  "Google,https://accounts.google.com,sara.ahmed@gmail.com,kT9#vQ2!mZ8wLp4$,",
  "البنك الأهلي,https://online.bank.example,sara.a,Xp4!rT8#,حساب التوفير",
  "Shop,https://shop.example.test,sara,s3cret,",
  ",,,,",
  "Forum,https://forum.example.test,sara,hunter2,",
  ...Array.from(
    { length: 40 },
    (_, i) => `Site ${String(i + 1)},https://site${String(i + 1)}.example.test,sara,pw${String(i)},`,
  ),
  `Notes,https://notes.example.test,sara,x,"${"n".repeat(20_001)}"`,
].join("\n");

const lastpassCsv = [
  "url,username,password,totp,extra,name,grouping,fav",
  "https://git.example.test,sara,pw,JBSWY3DPEHPK3PXP,,Git,Work\\Code,1",
  "https://mail.example.test,sara,pw2,,,Mail,Work,0",
  "https://a-very-long-address.example.test,sara,pw3,,,Travel bookings,Personal\\Travel and holidays 2026\\Flights,0",
].join("\n");

const vault: ScriptedVault = {
  items: [
    {
      id: "00000000-0000-4000-8000-000000000001",
      data: {
        name: "Google",
        username: "sara.ahmed@gmail.com",
        password: "kT9#vQ2!mZ8wLp4$",
        url: "https://accounts.google.com/",
      },
      version: 1,
      vault: null,
      editable: true,
      updatedAt: "2026-12-14T09:30:00Z",
    },
  ],
  sections: [{ id: "8a2e4f6b-1c3d-4e5f-8a9b-0c1d2e3f4a02", name: "Work" }],
  savesAnswered: 17,
};

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function until(find: () => Element | null | undefined): Promise<Element> {
  for (let tries = 0; tries < 400; tries += 1) {
    const found = find();
    if (found) return found;
    await pause(25);
  }
  throw new Error("the state never showed");
}

/** Hands `text` to the file field as the system's chooser would. */
async function choose(text: string, name: string): Promise<void> {
  const input = (await until(() => document.querySelector("#settings-import input[type=file]"))) as HTMLInputElement;
  const transfer = new DataTransfer();
  transfer.items.add(new File([text], name, { type: "text/csv" }));
  input.files = transfer.files;
  input.dispatchEvent(new Event("change", { bubbles: true }));
  await pause(50);
}

async function show(selector: string): Promise<void> {
  await until(() => document.querySelector(selector));
  document.querySelector("#settings-import")?.scrollIntoView({ block: "start" });
  await pause(100);
}

function importState(name: string, prepare?: () => Promise<void>): CatalogueState {
  return {
    screen: "import",
    state: name,
    script: { status: unlocked, vault },
    initial: { tab: "settings" },
    prepare: prepare ?? (() => show("#settings-import")),
  };
}

export const states: readonly CatalogueState[] = [
  importState("idle"),
  importState("preview", async () => {
    await choose(browserCsv, "Chrome Passwords.csv");
    await show("#settings-import .import-preview");
  }),
  importState("preview-sections", async () => {
    await choose(lastpassCsv, "lastpass_export.csv");
    await show("#settings-import .import-preview");
  }),
  importState("progress", async () => {
    await choose(browserCsv, "Chrome Passwords.csv");
    const start = await until(() =>
      document.querySelector("#settings-import .import-preview ~ .settings-actions button"),
    );
    (start as HTMLButtonElement).click();
    await show("#settings-import progress");
  }),
  importState("error-header", async () => {
    await choose("Site;Login;Secret\nmail;me;pw\n", "passwords.csv");
    await show("#settings-import .error-line:not(:empty)");
  }),
  importState("error-too-large", async () => {
    const input = (await until(() => document.querySelector("#settings-import input[type=file]"))) as HTMLInputElement;
    const big = new File([new Uint8Array(50 * 1024 * 1024 + 1)], "everything.csv");
    const transfer = new DataTransfer();
    transfer.items.add(big);
    input.files = transfer.files;
    input.dispatchEvent(new Event("change", { bubbles: true }));
    await show("#settings-import .error-line:not(:empty)");
  }),
  {
    ...importState("offline"),
    script: { status: { ...unlocked, offline: true }, vault },
  },
];
