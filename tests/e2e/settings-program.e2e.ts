// The Settings and Generator tabs in the real program, driven as a user does through its Arabic screens:
// the PIN turned on and used after the tray's lock item, the offline copy turned off and on in the data
// folder, and a generated password copied to the X clipboard until the clear.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fill, stringsFor } from "../../frontend/ui/text";
import { activateTrayItem, startTrayHost } from "./support/buses";
import { freshUserDirs } from "./support/program";
import { waitFor } from "./support/wait";
import { signUpOnScreens } from "./support/fresh-account";
import {
  clipboardCleared,
  clipboardTargets,
  clipboardText,
  passwordManagerHint,
  shortClipboardClear,
  type ProgramPage,
} from "./support/program-page";
import { openProgram, type ProgramRun } from "./support/program-run";
import type { FixedService } from "./support/service-at";
import type { Session } from "./support/webdriver";

const s = stringsFor("ar", "linux");
const email = `settings-program-${String(Date.now())}@example.test`;
const password = "cedar river lantern 47 quietly";
const pin = "2468";

describe("settings and generator in the real program", () => {
  const dirs = freshUserDirs();
  const copyFile = join(dirs["XDG_DATA_HOME"]!, "com.nuvrel.desktop", "vault-cache.json");
  let program: ProgramRun | undefined;
  let service: FixedService;
  let trayHost: Awaited<ReturnType<typeof startTrayHost>>;
  let page: Session;
  let ui: ProgramPage;
  let control: ProgramPage["control"];
  let press: ProgramPage["press"];
  let type: ProgramPage["type"];
  let shows: ProgramPage["shows"];

  beforeAll(async () => {
    program = await openProgram({
      env: { ...dirs, ...shortClipboardClear },
      prepare: async () => {
        trayHost = await startTrayHost();
      },
    });
    ({ service, page, ui } = program);
    ({ control, press, type, shows } = ui);
  });

  afterAll(async () => {
    await program?.close();
    await trayHost?.stop();
  });

  it("signs up and in, turns the PIN on, locks from the tray and unlocks with the PIN", async () => {
    expect(await page.execute("return document.documentElement.lang + ' ' + document.documentElement.dir;")).toBe(
      "ar rtl",
    );
    await press(s.acct.signUpLink);
    await signUpOnScreens(page, ui, s, service, { email, password });
    await control("button", s.lockNow);

    await press(s.tabs.settings);
    const pinCard = s.pinTitle;
    await type(s.master, password, pinCard);
    await type(s.pinNew, "24a6-8", pinCard);
    await type(s.pinRepeat, pin, pinCard);
    expect(
      await page.execute(
        "return [...document.querySelectorAll('input')].map((i) => i.value).filter((v) => v === '2468').length;",
      ),
    ).toBe(2);
    await press(s.pinEnable, pinCard);
    await shows(s.pinEnabled);
    await shows(s.pinOn);

    const [item] = await waitFor("the tray icon", async () => {
      const items = await trayHost.items();
      return items.length > 0 ? items : undefined;
    });
    await activateTrayItem(item!, s.lockNow);
    await shows(fill(s.lockedAs, { email }));
    // Four digits unlock by themselves.
    await page.type(await control("field", s.pinLabel), pin);
    await control("button", s.lockNow);
    await press(s.tabs.settings);
    await shows(s.pinOn);
  }, 300_000);

  it("deletes the offline copy from the data folder when turned off and writes it again when turned on", async () => {
    await waitFor("the offline copy", async () => existsSync(copyFile) || undefined);
    const card = s.offlineCopyTitle;
    await press(s.offlineCopyDisable, card);
    await shows(s.offlineCopyOff);
    await waitFor("the copy to be deleted", async () => !existsSync(copyFile) || undefined);
    expect(await page.execute("return localStorage.getItem('nuvrel.offlineCopy');")).toBe("off");

    await press(s.offlineCopyEnable, card);
    await shows(s.offlineCopyOn);
    const copy = await waitFor("the copy to be written again", async () =>
      existsSync(copyFile) ? readFileSync(copyFile, "utf8") : undefined,
    );
    expect(JSON.parse(copy)).toMatchObject({ format: 1, email });
    expect(copy).not.toContain(password);
  }, 300_000);

  it("copies a generated password to the X clipboard and clears it after the wait", async () => {
    await press(s.tabs.generator);
    const value = await waitFor("a generated value", async () => {
      const shown = (await page.execute(
        "return document.querySelector('output.generated-value')?.textContent ?? '';",
      )) as string;
      return shown === "" ? undefined : shown;
    });
    await press(s.copy);
    await shows(s.copied);
    expect(await clipboardText()).toBe(value);
    expect(await clipboardTargets()).toContain(passwordManagerHint);
    await clipboardCleared();
  }, 90_000);
});
