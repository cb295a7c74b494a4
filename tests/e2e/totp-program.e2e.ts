// A login's two-step code in the real program, through its Arabic screens: the code the item view shows is the
// one Debian's oathtool makes from the same secret, Copy puts it on the X clipboard marked as a password and
// the host clears it again.
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fill, stringsFor } from "../../frontend/ui/text";
import { waitFor } from "./support/wait";
import { login, openProgramWith, signInOnScreens } from "./support/fresh-account";
import {
  clipboardAs,
  clipboardCleared,
  clipboardText,
  passwordManagerHint,
  type ProgramPage,
} from "./support/program-page";
import type { ProgramRun } from "./support/program-run";
import type { Session } from "./support/webdriver";

const s = stringsFor("ar", "linux");
const email = `totp-program-${String(Date.now())}@example.test`;
const password = "lantern meadow 37 quietly";
// Not the defaults, so each parameter has to travel from the stored address to the code.
const base32 = "KRUGKIDROVUWG2ZAMJZG653OEBTG66BANJ2W24DTEBXXMZLSEB2GQZJANRQXU6JAMRXWO===";
const period = 60;
const totpSecret = `otpauth://totp/Example:sara?secret=${base32}&algorithm=SHA256&digits=8&period=${String(period)}&issuer=Example`;
const codeLabel = s.mergeOther.totpSecret;

/** oathtool's code for the period that holds the instant. */
function oathtool(unixMs: number): string {
  const now = `--now=@${String(Math.floor(unixMs / 1000))}`;
  const options = ["--totp=SHA256", "--digits=8", `--time-step-size=${String(period)}s`, "--base32", now];
  return execFileSync("oathtool", [...options, base32], { encoding: "utf8" }).trim();
}

const samePeriod = (a: number, b: number) => Math.floor(a / 1000 / period) === Math.floor(b / 1000 / period);

describe("two-step codes in the real program", () => {
  let program: ProgramRun | undefined;
  let page: Session;
  let ui: ProgramPage;

  beforeAll(async () => {
    program = await openProgramWith({ email, password }, [
      login({
        name: "Example mail",
        username: "sara",
        password: "harbour-lights-9",
        url: "https://mail.example.test",
        totpSecret,
      }),
    ]);
    ({ page, ui } = program);
  }, 300_000);

  afterAll(async () => {
    await program?.close();
  });

  /** The shown code, read within one period (read again across a period boundary). */
  async function shownCode(): Promise<{ text: string; at: number }> {
    return waitFor(
      "a code read within one period",
      async () => {
        const before = Date.now();
        const text = (await page.execute("return document.querySelector('.totp-code')?.textContent ?? '';")) as string;
        const after = Date.now();
        return text === "" || !samePeriod(before, after) ? undefined : { text, at: before };
      },
      20_000,
    );
  }

  it("shows oathtool's code, copies it marked as a password, and the clipboard is cleared after the wait", async () => {
    await signInOnScreens(ui, s, { email, password });
    await ui.press("Example mail");
    await ui.control("button", `${s.copy} ${codeLabel}`);

    const shown = await shownCode();
    expect(shown.text).toMatch(/^\d{4} \d{4}$/);
    expect(shown.text.replace(" ", "")).toBe(oathtool(shown.at));
    const timer = (await page.execute(
      "return document.querySelector('[role=timer]')?.getAttribute('aria-label') ?? '';",
    )) as string;
    const countdowns = Array.from({ length: period }, (_, i) => fill(s.totpSecondsLeft, { n: String(i + 1) }));
    expect(countdowns).toContain(timer);

    const pressedAt = Date.now();
    await ui.press(`${s.copy} ${codeLabel}`);
    await ui.shows(s.copied);
    const copiedAt = Date.now();
    // The code of the moment of the press: the one before a boundary crossed meanwhile, or the one after.
    expect([oathtool(pressedAt), oathtool(copiedAt)]).toContain(await clipboardText());
    expect(await clipboardAs(passwordManagerHint)).toBe("secret");

    await clipboardCleared();
  }, 300_000);
});
