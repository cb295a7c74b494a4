// Import in the real program, in Arabic: the empty vault leads to the Import card, a browser CSV goes in
// through the file field (WebKitWebDriver hands the file to the field as the system's chooser would),
// the preview counts it, and the saved items are in the list afterwards, sealed on the service. Then the
// Export card writes them out through the host's save command (test builds answer the system's save dialog
// from NUVREL_TEST_SAVE_PATH).
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fill, stringsFor } from "../../frontend/ui/text";
import { freshUserDirs } from "./support/program";
import { signUpOnScreens } from "./support/fresh-account";
import type { ProgramPage } from "./support/program-page";
import { openProgram, type ProgramRun } from "./support/program-run";
import type { FixedService } from "./support/service-at";
import type { Session } from "./support/webdriver";

const s = stringsFor("ar", "linux");
const email = `import-program-${String(Date.now())}@example.test`;
const password = "cedar river lantern 47 quietly";
// Chrome's header; an Arabic name, a quoted comma and a note over two lines; one row with nothing in it.
const csv = [
  "name,url,username,password,note",
  'البريد,https://mail.example.test,sara@example.test,"p,w1",',
  'Shop,https://shop.example.test,sara,pw2,"first line',
  'second line"',
  ",,,,",
  "Forum,https://forum.example.test,sara,pw3,",
].join("\n");

describe("import in the real program", () => {
  const dirs = freshUserDirs();
  const fileDir = mkdtempSync(join(tmpdir(), "nuvrel-import-"));
  const file = join(fileDir, "Chrome Passwords.csv");
  const savePath = join(fileDir, "exported", "vault.csv");
  let program: ProgramRun | undefined;
  let service: FixedService;
  let page: Session;
  let ui: ProgramPage;

  beforeAll(async () => {
    writeFileSync(file, csv);
    program = await openProgram({ env: { ...dirs, NUVREL_TEST_SAVE_PATH: savePath } });
    ({ service, page, ui } = program);
  });

  afterAll(async () => {
    await program?.close();
    rmSync(fileDir, { recursive: true, force: true });
  });

  it("imports a browser CSV through the file field and shows the items in the list", async () => {
    const { press, shows } = ui;
    await press(s.acct.signUpLink);
    await signUpOnScreens(page, ui, s, service, { email, password });

    await press(s.importFromEmptyAction);
    const fileField = async (): Promise<string> => {
      const found = await page.element("return document.querySelector('#settings-import input[type=file]');");
      if (found === null) throw new Error("no file field in the Import card");
      return found;
    };
    expect(await page.execute("return document.activeElement?.type;")).toBe("file");
    await page.type(await fileField(), file);
    await shows(fill(s.importPreviewTitle, { file: "Chrome Passwords.csv" }));
    await shows(`${fill(s.importProblemLine, { line: 5 })}: ${s.importReasons.empty}`);
    await press(fill(s.importConfirm, { count: 3 }));
    await shows(fill(s.importDone, { count: 3 }));

    // The same file again (the field is drawn anew after a run): everything is already there.
    await page.type(await fileField(), file);
    await shows(s.importNothing);

    await press(s.tabs.vault);
    for (const name of ["البريد", "Shop", "Forum"]) await shows(name);
    expect(await page.execute("return document.querySelectorAll('.item-row, .item-card').length;")).toBe(3);
  }, 300_000);

  it("exports the items as a plain CSV into the place the save dialog answered, readable by the user only", async () => {
    const { press, type, shows } = ui;
    mkdirSync(dirname(savePath));
    await press(s.tabs.settings);
    // The formats in order: encrypted, CSV, JSON.
    const csvChoice = await page.element("return document.querySelectorAll('#settings-export input[type=radio]')[1];");
    if (csvChoice === null) throw new Error("no CSV choice in the Export card");
    await page.click(csvChoice);
    await shows(s.exportPlainWarning);
    await type(s.master, password, s.exportTitle);
    await press(s.exportSubmit, s.exportTitle);
    await shows(fill(s.exportSaved, { count: 3 }), 120_000);
    await shows(savePath);
    expect(statSync(savePath).mode & 0o777).toBe(0o600);
    const written = readFileSync(savePath, "utf8");
    for (const value of ["البريد", "https://shop.example.test", '"p,w1"', "Forum"]) expect(written).toContain(value);
  }, 180_000);
});
