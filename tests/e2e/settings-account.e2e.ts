// The account sections of the Settings tab in Chromium against the reference service: the recovery key and
// e-mail, two-step verification, devices, the date format and deleting the account.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { argon2id } from "../../frontend/crypto/argon2";
import { base64ToBytes, bytesToBase64 } from "../../frontend/crypto/base64";
import { deriveRecoveryKeys } from "../../frontend/crypto";
import { fill, stringsFor, type UiLanguage } from "../../frontend/ui/text";
import { totp } from "./support/accounts";
import { button, field, openAppPages, signUpOnPage } from "./support/app-page";
import { openForTheFile } from "./support/for-the-file";

const run = promisify(execFile);
const password = "juniper harbour kettle 58 gently";
const pages = openForTheFile(openAppPages, 240_000);

/** One column of the service's account row, read straight from its database. */
async function accountColumn(email: string, column: string): Promise<string> {
  const { stdout } = await run("sqlite3", [
    pages.service.dbPath,
    `SELECT ${column} FROM accounts WHERE email = '${email}'`,
  ]);
  return stdout.trim();
}

/** The bytes a recovery key's text stands for (Crockford's base-32, 5 bits a character). */
function recoveryKeyBytes(text: string): Uint8Array {
  const alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  let bits = "";
  for (const char of text.replace(/-/g, "")) bits += alphabet.indexOf(char).toString(2).padStart(5, "0");
  return Uint8Array.from((bits.match(/.{8}/g) ?? []).slice(0, 32).map((byte) => parseInt(byte, 2)));
}

/** Whether a stored "$argon2id$v=19$m=…,t=…,p=…$salt$tag" verifier is the one of `secret`. */
async function verifierMatches(stored: string, secret: string): Promise<boolean> {
  const parts = /^\$argon2id\$v=19\$m=(\d+),t=(\d+),p=(\d+)\$([^$]+)\$([^$]+)$/.exec(stored);
  if (parts === null) return false;
  const padded = (text: string) => text + "=".repeat((4 - (text.length % 4)) % 4);
  const tag = await argon2id(new TextEncoder().encode(secret), base64ToBytes(padded(parts[4]!)), {
    memoryKib: Number(parts[1]),
    iterations: Number(parts[2]),
    parallelism: Number(parts[3]),
  });
  return tag.ok && bytesToBase64(tag.tag) === padded(parts[5]!);
}

/** The authenticator code the service takes next: never a step at or before the last one used. */
function nextCode(secret: string, used: { step: number }): string {
  used.step = Math.max(Math.floor(Date.now() / 30_000), used.step + 1);
  return totp(secret, used.step);
}

describe("account sections of the Settings tab in Chromium", () => {
  const card = (page: Page, title: string) => page.getByRole("region", { name: title, exact: true });

  async function signIn(page: Page, language: UiLanguage, email: string): Promise<void> {
    const s = stringsFor(language, "linux");
    await field(page, s.email).fill(email);
    await field(page, s.master).fill(password);
    await button(page, s.signIn).click();
  }

  /** A new confirmed account, signed in on a page of its own, with the Settings tab open. */
  async function newAccount(language: UiLanguage, name: string): Promise<{ page: Page; email: string }> {
    const s = stringsFor(language, "linux");
    const email = `${name}-${language}-${String(Date.now())}@example.test`;
    const page = await pages.open(language);
    await signUpOnPage(page, s, { email, password });
    await pages.service.confirm(email);
    await button(page, s.acct.backToSignIn).click();
    await signIn(page, language, email);
    await openSettings(page, language);
    return { page, email };
  }

  /** Opens the Settings tab, from another tab if need be, so that its account cards load afresh. */
  async function openSettings(page: Page, language: UiLanguage): Promise<void> {
    const s = stringsFor(language, "linux");
    await button(page, s.tabs.vault).waitFor({ timeout: 60_000 });
    await button(page, s.tabs.vault).click();
    await button(page, s.tabs.settings).click();
    await page.getByRole("heading", { name: s.settingsTitle, level: 1 }).waitFor();
  }

  it.each(["ar", "en"] as const)(
    "in %s: saves a recovery key and a recovery e-mail, then deletes the account",
    async (language) => {
      const s = stringsFor(language, "linux");
      const acct = s.acct;
      const { page, email } = await newAccount(language, "recovery");

      const recovery = card(page, acct.recoveryTitle);
      await recovery.getByText(acct.recoveryNoKey).waitFor();
      await button(recovery, acct.recoveryCreate).click();
      await field(recovery, s.master).fill("not the master password");
      await button(recovery, acct.continue).click();
      await recovery.getByRole("alert").getByText(acct.wrongPassword).waitFor({ timeout: 60_000 });
      expect(await field(recovery, s.master).inputValue()).toBe("");
      await field(recovery, s.master).fill(password);
      await button(recovery, acct.continue).click();
      const shown = recovery.locator(".secret-value");
      await shown.waitFor({ timeout: 60_000 });
      const key = (await shown.textContent()) ?? "";
      expect(key).toMatch(/^([0-9A-HJKMNP-TV-Z]{4}-){12}[0-9A-HJKMNP-TV-Z]{4}$/);
      const lastGroup = key.slice(-4);
      const confirmation = field(recovery, acct.recoveryConfirm);
      await confirmation.fill(lastGroup === "0000" ? "1111" : "0000");
      await button(recovery, acct.recoverySave).click();
      await recovery.getByText(acct.recoveryConfirmMismatch).waitFor();
      expect(await accountColumn(email, "recovery_set_at")).toBe("");
      // The last group in lower case is the same group.
      await confirmation.fill(lastGroup.toLowerCase());
      await button(recovery, acct.recoverySave).click();
      await recovery.getByRole("status").getByText(acct.recoverySaved).waitFor({ timeout: 30_000 });
      expect(await shown.count()).toBe(0);
      await button(recovery, acct.recoveryRegenerate).waitFor();
      // The key shown is the one the service now keeps: the stored verifier is that of its authentication hash.
      const derived = await deriveRecoveryKeys(recoveryKeyBytes(key));
      const verifier = await accountColumn(email, "recovery_auth_hash");
      expect(await verifierMatches(verifier, bytesToBase64(derived.recoveryAuthHash))).toBe(true);
      expect(await verifierMatches(verifier, bytesToBase64(new Uint8Array(32)))).toBe(false);

      const recoveryEmail = `spare-${language}-${String(Date.now())}@example.test`;
      const mailCard = card(page, acct.recoveryEmailTitle);
      await mailCard.getByText(acct.recoveryEmailNone).waitFor();
      await field(mailCard, acct.recoveryEmailLabel).fill("spare@");
      await button(mailCard, acct.recoveryEmailSend).click();
      await mailCard.getByText(acct.emailInvalid).waitFor();
      await field(mailCard, acct.recoveryEmailLabel).fill(` ${recoveryEmail} `);
      await button(mailCard, acct.recoveryEmailSend).click();
      await mailCard.getByText(fill(acct.recoveryEmailSent, { email: recoveryEmail })).waitFor({ timeout: 30_000 });
      expect(await field(mailCard, acct.recoveryEmailLabel).inputValue()).toBe("");
      const mail = pages.service.mails().find((m) => m.to === recoveryEmail);
      const link = mail?.body.match(/https?:\/\/\S+\/account\/recovery-email\/confirm\?token=\S+/)?.[0];
      if (link === undefined) throw new Error("no recovery e-mail link in the outbox");
      const linkPage = await page.context().newPage();
      expect((await linkPage.goto(link))?.status()).toBe(200);
      await linkPage.close();
      await openSettings(page, language);
      // The address is its own left-to-right element after the sentence, not a value filled into it.
      await mailCard
        .getByText(`${fill(acct.recoveryEmailCurrent, { email: "" })}${recoveryEmail}`)
        .waitFor({ timeout: 30_000 });
      expect(await accountColumn(email, "recovery_email")).toBe(recoveryEmail);

      const deletion = card(page, acct.deleteTitle);
      await button(deletion, acct.deleteStart).click();
      await field(deletion, s.master).fill(password);
      await field(deletion, acct.deleteEmail).fill(`other-${email}`);
      const calls: string[] = [];
      page.on("request", (request) => {
        if (request.url().startsWith(pages.service.origin)) calls.push(request.url());
      });
      await button(deletion, acct.deleteConfirm).click();
      await deletion.getByRole("alert").getByText(acct.deleteMismatch).waitFor();
      expect(calls).toEqual([]);
      expect(await accountColumn(email, "COUNT(*)")).toBe("1");

      // The address as typed by hand: other case, stray spaces.
      await field(deletion, acct.deleteEmail).fill(` ${email.toUpperCase()} `);
      await button(deletion, acct.deleteConfirm).click();
      await deletion.getByRole("status").getByText(acct.deleted).waitFor({ timeout: 60_000 });
      expect(await field(deletion, s.master).inputValue()).toBe("");
      await page.getByRole("heading", { name: s.signInTitle }).waitFor({ timeout: 16_000 });
      expect(await accountColumn(email, "COUNT(*)")).toBe("0");
      await page.context().close();
    },
    600_000,
  );

  it("turns two-step verification on, signs in with a backup code, turns the e-mail fallback on and two-step off", async () => {
    const s = stringsFor("en", "linux");
    const acct = s.acct;
    const { page, email } = await newAccount("en", "two-step");
    const twoStep = card(page, acct.twoFactorTitle);
    await button(twoStep, acct.twoFactorEnable).click();
    const secretText = twoStep.locator(".secret-value");
    await secretText.waitFor({ timeout: 30_000 });
    const secret = (await secretText.textContent()) ?? "";
    expect(await twoStep.getByRole("link", { name: acct.twoFactorOpenApp }).getAttribute("href")).toMatch(
      /^otpauth:\/\/totp\//,
    );
    const used = { step: 0 };
    const setupCode = field(twoStep, acct.twoFactorCode);
    // Only digits stay, and the button waits for all six.
    await setupCode.pressSequentially("12a 3");
    expect(await setupCode.inputValue()).toBe("123");
    await expect(button(twoStep, acct.twoFactorConfirm).isDisabled()).resolves.toBe(true);
    await setupCode.fill(nextCode(secret, used));
    await button(twoStep, acct.twoFactorConfirm).click();
    await twoStep.getByText(acct.backupTitle).waitFor({ timeout: 30_000 });
    const backupCodes = await twoStep.locator(".backup-codes li").allTextContents();
    expect(backupCodes.length).toBeGreaterThanOrEqual(8);
    expect(new Set(backupCodes).size).toBe(backupCodes.length);
    await button(twoStep, acct.done).click();
    expect(await secretText.count()).toBe(0);
    await twoStep.getByText(fill(acct.twoFactorOn, { count: backupCodes.length })).waitFor({ timeout: 30_000 });

    // A new sign-in asks for the second step; a backup code opens it once.
    await button(page, s.signOut).first().click();
    await signIn(page, "en", email);
    await page.getByRole("heading", { name: s.twoFactorTitle }).waitFor({ timeout: 60_000 });
    await field(page, s.code).fill(backupCodes[0]!);
    await button(page, s.confirm).click();
    await openSettings(page, "en");
    await twoStep.getByText(fill(acct.twoFactorOn, { count: backupCodes.length - 1 })).waitFor({ timeout: 30_000 });

    const fallback = twoStep.locator(".settings-subpart");
    await fallback.getByText(acct.emailFallbackOff).waitFor();
    await button(fallback, acct.emailFallbackEnable).click();
    await twoStep.getByRole("alert").getByText(acct.emailFallbackOff).waitFor();
    await field(fallback, acct.twoFactorDisableLabel).fill(backupCodes[0]!);
    await button(fallback, acct.emailFallbackEnable).click();
    await twoStep.getByRole("alert").getByText(acct.invalidCode).waitFor({ timeout: 30_000 });
    await field(fallback, acct.twoFactorDisableLabel).fill(nextCode(secret, used));
    await button(fallback, acct.emailFallbackEnable).click();
    await fallback.getByText(acct.emailFallbackOn).waitFor({ timeout: 30_000 });
    expect(await accountColumn(email, "email_fallback")).toBe("1");

    const off = twoStep.locator("form").first();
    await field(off, acct.twoFactorDisableLabel).fill(` ${backupCodes[1]!} `);
    await button(off, acct.twoFactorDisable).click();
    await twoStep.getByRole("status").getByText(acct.twoFactorDisabled).waitFor({ timeout: 30_000 });
    await button(twoStep, acct.twoFactorEnable).waitFor({ timeout: 30_000 });
    expect(await accountColumn(email, "totp_secret IS NULL")).toBe("1");
    await page.context().close();
  }, 600_000);

  it("signs another device out, whose next sync ends its session, and keeps the chosen date format", async () => {
    const s = stringsFor("en", "linux");
    const acct = s.acct;
    const { page, email } = await newAccount("en", "devices");
    const other = await pages.open("en");
    await signIn(other, "en", email);
    await button(other, s.lockNow).first().waitFor({ timeout: 60_000 });

    await openSettings(page, "en");
    const devices = card(page, acct.devicesTitle);
    const rows = devices.locator(".device-row");
    await expect.poll(() => rows.count(), { timeout: 30_000 }).toBe(2);
    const current = rows.filter({ hasText: acct.deviceCurrent });
    expect(await current.getByRole("button").count()).toBe(0);
    const another = rows.filter({ hasNotText: acct.deviceCurrent });
    const name = (await another.locator("bdi").textContent()) ?? "";
    await button(another, acct.deviceRevoke).click();
    await button(another, acct.cancel).click();
    await button(another, acct.deviceRevoke).click();
    await button(another, acct.deviceRevokeConfirm).click();
    await devices.getByRole("status").getByText(fill(acct.deviceRevoked, { name })).waitFor({ timeout: 30_000 });
    await expect.poll(() => rows.count(), { timeout: 30_000 }).toBe(1);

    // The removed device learns it at its next sync and shows the sign-in screen with its notice.
    await other.evaluate(async () => {
      await window.testVault?.session()?.sync(true);
    });
    await other.getByText(s.signedOutNotice).waitFor({ timeout: 16_000 });
    await other.getByRole("heading", { name: s.signInTitle }).waitFor();
    await other.context().close();

    const dates = card(page, acct.regionalTitle);
    await expect.poll(() => button(dates, acct.regionalIQ).getAttribute("aria-pressed")).toBe("true");
    await button(dates, acct.regionalSA).click();
    expect(await button(dates, acct.regionalSA).getAttribute("aria-pressed")).toBe("true");
    await dates.getByRole("status").getByText(acct.regionalSaved).waitFor({ timeout: 30_000 });
    expect(await accountColumn(email, "date_locale")).toBe("ar-SA");
    await openSettings(page, "en");
    await expect.poll(() => button(dates, acct.regionalSA).getAttribute("aria-pressed")).toBe("true");
    expect(await button(dates, acct.regionalIQ).getAttribute("aria-pressed")).toBe("false");
    await page.context().close();
  }, 600_000);
});
