// The signed-out screens in Chromium against the reference service, in both languages: sign up, confirm,
// sign in, a second factor, lock and unlock, wrong PINs until the service turns the PIN off.
import { describe, expect, it } from "vitest";
import { fill, stringsFor } from "../../frontend/ui/text";
import { totp } from "./support/accounts";
import { button, field, openAppPages, signUpOnPage } from "./support/app-page";
import { openForTheFile } from "./support/for-the-file";

const password = "cedar river lantern 47 quietly";
const pages = openForTheFile(openAppPages, 240_000);

describe.each(["ar", "en"] as const)("signed-out screens in %s", (language) => {
  const s = stringsFor(language, "linux");
  const email = `signin-${language}-${String(Date.now())}@example.test`;

  it("signs up, confirms, signs in with a second factor, locks, unlocks, and loses the PIN to wrong tries", async () => {
    const page = await pages.open(language);
    expect(await page.locator("html").getAttribute("dir")).toBe(language === "ar" ? "rtl" : "ltr");
    await page.getByRole("heading", { name: s.signInTitle }).waitFor();
    await signUpOnPage(page, s, { email, password });
    expect(await field(page, s.master).count()).toBe(0);

    // Before the link is followed the account cannot be used.
    await button(page, s.acct.backToSignIn).click();
    await field(page, s.email).fill(email);
    await field(page, s.master).fill(password);
    await button(page, s.signIn).click();
    await page.getByText(s.errors.email_unverified).waitFor({ timeout: 60_000 });
    expect(await field(page, s.master).inputValue()).toBe("");

    await pages.service.confirm(email);
    await field(page, s.master).fill(password);
    await button(page, s.signIn).click();
    await button(page, s.lockNow).waitFor({ timeout: 60_000 });

    // A second factor, turned on through the page's session.
    const secret = await page.evaluate(async () => {
      const vault = window.testVault;
      const session = vault?.session();
      if (vault === undefined || session === null || session === undefined) throw new Error("no session");
      const setup = await vault.startTotpSetup(session);
      return setup.ok ? setup.data.secret : null;
    });
    if (secret === null) throw new Error("TOTP set-up refused");
    const step = Math.floor(Date.now() / 30_000);
    const confirmed = await page.evaluate(
      async (code: string) => {
        const vault = window.testVault;
        const session = vault?.session();
        if (vault === undefined || session === null || session === undefined) return false;
        return (await vault.confirmTotp(session, code)).ok;
      },
      totp(secret, step),
    );
    expect(confirmed).toBe(true);

    await button(page, s.signOut).first().click();
    await field(page, s.email).fill(email);
    await field(page, s.master).fill(password);
    await button(page, s.signIn).click();
    await page.getByRole("heading", { name: s.twoFactorTitle }).waitFor({ timeout: 60_000 });
    // Six digits submit by themselves; the next step's code, since the last one was spent on confirming.
    await field(page, s.code).pressSequentially(totp(secret, step + 1));
    await button(page, s.lockNow).waitFor({ timeout: 60_000 });

    await button(page, s.lockNow).first().click();
    await page.getByRole("heading", { name: s.lockedTitle }).waitFor();
    await page.getByText(fill(s.lockedAs, { email })).waitFor();
    await field(page, s.master).fill("not my password at all");
    await button(page, s.unlock).click();
    await page.getByText(s.errors.wrong_password).waitFor({ timeout: 60_000 });
    await field(page, s.master).fill(password);
    await button(page, s.unlock).click();
    await button(page, s.lockNow).waitFor({ timeout: 60_000 });

    const pinSet = await page.evaluate(async (master: string) => {
      const result = await window.testVault?.session()?.setupPin(master, "2468");
      return result?.error ?? "ok";
    }, password);
    expect(pinSet).toBe("ok");
    await button(page, s.lockNow).first().click();
    const pin = field(page, s.pinLabel);
    await pin.waitFor();
    for (const left of [4, 3, 2, 1]) {
      await pin.pressSequentially("13 57");
      await page.getByText(fill(s.attemptsLeft, { count: left })).waitFor({ timeout: 60_000 });
      expect(await pin.inputValue()).toBe("");
    }
    await pin.pressSequentially("1357");
    await page.getByText(s.errors.pin_locked).waitFor({ timeout: 60_000 });
    expect(await field(page, s.pinLabel).count()).toBe(0);
    await field(page, s.master).fill(password);
    await button(page, s.unlock).click();
    await button(page, s.lockNow).waitFor({ timeout: 60_000 });
    await page.context().close();
  }, 600_000);
});
