// The Vault tab in the real program, driven as a user does through its Arabic screens: a login saved on the
// user's other device is opened in the side panel and its password copied to the X clipboard, marked for
// clipboard managers as a password, and gone again after the clear.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { stringsFor } from "../../frontend/ui/text";
import { login, openProgramWith, signInOnScreens } from "./support/fresh-account";
import {
  clipboardAs,
  clipboardCleared,
  clipboardTargets,
  clipboardText,
  passwordManagerHint,
  type ProgramPage,
} from "./support/program-page";
import type { ProgramRun } from "./support/program-run";
import type { Session } from "./support/webdriver";

const s = stringsFor("ar", "linux");
const email = `vault-program-${String(Date.now())}@example.test`;
const password = "willow harbour 58 gently";
// Characters a careless text path loses or mangles: a quote, a backslash, a space and non-Latin letters.
const itemPassword = `Qz'7\\ pä§ سر-${String(Date.now() % 1000)}`;

describe("the vault in the real program", () => {
  let program: ProgramRun | undefined;
  let page: Session;
  let ui: ProgramPage;

  beforeAll(async () => {
    program = await openProgramWith({ email, password }, [
      login({ name: "Code hosting", username: "sara", password: itemPassword, url: "https://git.example-host.test" }),
    ]);
    ({ page, ui } = program);
  }, 300_000);

  afterAll(async () => {
    await program?.close();
  });

  it("copies a login's password from the item view, marked as a password, and clears it after the wait", async () => {
    await signInOnScreens(ui, s, { email, password });
    await ui.press("Code hosting");
    const copyButton = await ui.control("button", `${s.copy} ${s.fields.password}`);
    // The password is hidden in the view; the copy takes it from the opened item all the same.
    expect(await page.execute("return document.body.innerText;")).not.toContain(itemPassword);

    await page.click(copyButton);
    await ui.shows(s.copied);
    expect(await clipboardText()).toBe(itemPassword);
    expect(await clipboardTargets()).toEqual(expect.arrayContaining([passwordManagerHint, "UTF8_STRING"]));
    expect(await clipboardAs(passwordManagerHint)).toBe("secret");

    await clipboardCleared();
    expect(await clipboardTargets()).not.toContain(passwordManagerHint);
  }, 300_000);
});
