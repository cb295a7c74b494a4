// The screens a person meets in the first hour, in Arabic, in the real program: an error line stays with the
// screen that raised it, a PIN typed in Arabic-Indic digits is set up and unlocks, the language toggle works
// every press each way, the generator's value goes into a new login's editor, stays in the generator and is saved,
// and a weak password shown by the Health view is replaced from there, in either language, without a reload.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fill, stringsFor } from "../../frontend/ui/text";
import { waitFor } from "./support/wait";
import { signUpOnScreens } from "./support/fresh-account";
import type { ProgramPage } from "./support/program-page";
import { openProgram, type ProgramRun } from "./support/program-run";
import type { FixedService } from "./support/service-at";
import { elementKey, type Session } from "./support/webdriver";

const s = stringsFor("ar", "linux");
const en = stringsFor("en", "linux");
const email = `screens-program-${String(Date.now())}@example.test`;
const password = "cedar river lantern 47 quietly";

describe("the screens in the real program, in Arabic", () => {
  let program: ProgramRun | undefined;
  let service: FixedService;
  let page: Session;
  let ui: ProgramPage;

  const bodyText = async () => (await page.execute("return document.body.innerText;")) as string;
  const language = async () => (await page.execute("return document.documentElement.lang;")) as string;
  const generated = () =>
    waitFor("a generated value", async () => {
      const shown = (await page.execute(
        "return document.querySelector('output.generated-value')?.textContent ?? '';",
      )) as string;
      return shown === "" ? undefined : shown;
    });

  beforeAll(async () => {
    program = await openProgram();
    ({ service, page, ui } = program);
  });

  afterAll(async () => {
    await program?.close();
  });

  it("a failed sign-in's error stays on the sign-in screen", async () => {
    expect(await language()).toBe("ar");
    await ui.type(s.email, email);
    await ui.type(s.master, password);
    await ui.press(s.signIn);
    await ui.shows(s.errors.invalid_credentials);
    await ui.press(s.acct.signUpLink);
    await ui.shows(s.acct.signUpTitle);
    expect(await bodyText()).not.toContain(s.errors.invalid_credentials);
  }, 120_000);

  it("sets up a PIN typed in Arabic-Indic digits and unlocks with it after a lock", async () => {
    const { press, type, shows } = ui;
    await signUpOnScreens(page, ui, s, service, { email, password });

    await press(s.tabs.settings);
    await type(s.master, password, s.pinTitle);
    await type(s.pinNew, "١٣٥٧", s.pinTitle);
    await type(s.pinRepeat, "۱۳۵۷", s.pinTitle);
    await press(s.pinEnable, s.pinTitle);
    await shows(s.pinOn);
    await press(s.lockNow);
    await shows(fill(s.lockedAs, { email }));
    // Four digits unlock by themselves, whichever digits they were typed in.
    await page.type(await ui.control("field", s.pinLabel), "١٣٥٧");
    await ui.control("button", s.lockNow);
  }, 300_000);

  it("switches the language with one press each way, every time", async () => {
    for (const [press, shown, next] of [
      ["English", "en", "العربية"],
      ["العربية", "ar", "English"],
      ["English", "en", "العربية"],
      ["العربية", "ar", "English"],
    ] as const) {
      await ui.press(press);
      await waitFor(`the page in ${shown}`, async () => ((await language()) === shown ? true : undefined));
      // The toggle names the other language at once, so the next press works.
      await ui.control("button", next);
    }
    expect(await page.execute("return document.documentElement.dir;")).toBe("rtl");
  }, 120_000);

  it("the generator's value opens a new login's editor, stays in the generator and is saved", async () => {
    await ui.press(s.tabs.generator);
    const value = await generated();
    await ui.press(s.genAddToVault);
    await ui.shows(s.newTitle.login);
    const field = await ui.control("field", s.fields.password);
    expect(await page.execute("return arguments[0].value;", [{ [elementKey]: field }])).toBe(value);
    // The generator behind the editor still shows the value it handed over.
    expect(await generated()).toBe(value);
    await ui.type(s.fields.name, "بريد العمل");
    await ui.press(s.save);
    await ui.press(s.tabs.vault);
    await ui.shows("بريد العمل");
  }, 120_000);

  it("the Health view finds a weak password, in Arabic and English, and it is replaced from there", async () => {
    const name = "منتدى قديم";
    await ui.press(s.add);
    await ui.shows(s.newTitle.login);
    await ui.type(s.fields.name, name);
    await ui.type(s.fields.password, "letmein");
    await ui.press(s.save);
    await ui.shows(s.saved);
    await ui.press(s.close);

    await ui.press(s.sectionsHealth);
    await ui.shows(s.health.reasons.weak);
    await ui.control("button", fill(s.health.changePasswordFor, { name }));
    await ui.press("English");
    await ui.shows(en.health.reasons.weak);
    await ui.press(fill(en.health.changePasswordFor, { name }));
    const field = await ui.control("field", en.fields.password);
    const replaced = (await page.execute("return arguments[0].value;", [{ [elementKey]: field }])) as string;
    expect(replaced).not.toBe("letmein");
    expect(replaced.length).toBeGreaterThan(12);
    await ui.press(en.save);
    await ui.shows(en.saved);
    await ui.press(en.close);
    await ui.shows(en.health.none);
    await ui.press("العربية");
    await ui.shows(s.health.none);
    expect(await bodyText()).not.toContain(s.health.reasons.weak);
  }, 120_000);
});
