// The shell in the real program, as an Arabic-speaking user meets it: the first-run guide and the sign-in form right to
// left, the tray menu in the page's language and following the language toggle, and a screen lock from logind
// turning an open vault into the unlock screen; and the graphics driver loaded by the web process only.
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { stringsFor } from "../../frontend/ui/text";
import { busCall, logind, logindPath, startLogind, startTrayHost } from "./support/buses";
import { childProcesses, freshUserDirs, requireDisplay } from "./support/program";
import { waitFor } from "./support/wait";
import { signedUp } from "./support/fresh-account";
import type { ProgramPage } from "./support/program-page";
import { openProgram, type ProgramRun } from "./support/program-run";
import type { Session, WebDriver } from "./support/webdriver";

const arabic = stringsFor("ar", "linux");
const english = stringsFor("en", "linux");
const email = `shell-${String(Date.now())}@example.test`;
const password = "correct horse battery staple";

/** What the page shows: direction, language, its headings and the labels of its buttons. */
interface Shown {
  readonly dir: string;
  readonly lang: string;
  readonly headings: string[];
  readonly buttons: string[];
}

const readShown = `
  return {
    dir: document.documentElement.dir,
    lang: document.documentElement.lang,
    headings: [...document.querySelectorAll("h1, h2")].map((h) => h.textContent.trim()),
    buttons: [...document.querySelectorAll("button")].map((b) => b.getAttribute("aria-label") || b.textContent.trim()),
  };`;

describe("the shell in the real program", () => {
  let program: ProgramRun | undefined;
  let driver: WebDriver;
  let logindMock: Awaited<ReturnType<typeof startLogind>>;
  let trayHost: Awaited<ReturnType<typeof startTrayHost>>;
  let page: Session;
  let ui: ProgramPage;

  const shown = async () => (await page.execute(readShown)) as unknown as Shown;
  async function until<T>(what: string, probe: (now: Shown) => T | undefined): Promise<T> {
    let last: Shown | undefined;
    try {
      return await waitFor(what, async () => probe((last = await shown())), 30_000);
    } catch (error) {
      throw new Error(`${String(error)}; the page showed ${JSON.stringify(last)}`);
    }
  }
  async function trayLabels(): Promise<string[]> {
    const [item] = await trayHost.items();
    if (item === undefined) return [];
    const layout = await busCall("session", item, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]");
    return [...layout.matchAll(/'label': <'([^']*)'>/g)].map((match) => match[1]!);
  }

  beforeAll(async () => {
    requireDisplay();
    logindMock = await startLogind();
    trayHost = await startTrayHost();
    program = await openProgram({
      env: { ...freshUserDirs(), ...logindMock.env },
      uiTimeoutMs: 30_000,
      prepare: async (service) => {
        await signedUp(service, { email, password });
      },
    });
    ({ driver, page, ui } = program);
  });

  afterAll(async () => {
    await program?.close();
    await trayHost?.stop();
    logindMock?.stop();
  });

  it("starts right to left in Arabic on the sign-in form, and the tray speaks Arabic", async () => {
    const signIn = await until("the sign-in form", (now) =>
      now.headings.includes(arabic.signInTitle) ? now : undefined,
    );
    expect(signIn).toMatchObject({ dir: "rtl", lang: "ar" });
    expect(signIn.buttons).toEqual(expect.arrayContaining([arabic.languageToggle, arabic.themeToggle, arabic.signIn]));
    await waitFor("the Arabic tray labels", async () =>
      (await trayLabels()).includes(arabic.trayOpen) ? true : undefined,
    );
    expect(await trayLabels()).toEqual([arabic.trayOpen, arabic.lockNow, arabic.trayQuit]);
  });

  it("leaves the graphics driver to the web process, which paints the page with it", async () => {
    const pid = await driver.programPid();
    const mapped = (pid: number) => readFileSync(`/proc/${String(pid)}/maps`, "utf8");
    const web = childProcesses(pid).filter((pid) =>
      readFileSync(`/proc/${String(pid)}/comm`, "utf8").startsWith("WebKitWebProc"),
    );
    expect(web).toHaveLength(1);
    const graphicsDriver = /\/dri\/|libLLVM/;
    expect(mapped(pid)).not.toMatch(graphicsDriver);
    expect(mapped(web[0]!)).toMatch(graphicsDriver);
  });

  it("switches the page and the tray to English with the language toggle", async () => {
    await ui.press(arabic.languageToggle);
    const signIn = await until("the English sign-in form", (now) =>
      now.headings.includes(english.signInTitle) ? now : undefined,
    );
    expect(signIn).toMatchObject({ dir: "ltr", lang: "en" });
    await waitFor("the English tray labels", async () =>
      (await trayLabels()).includes(english.trayOpen) ? true : undefined,
    );
    expect(await trayLabels()).toEqual([english.trayOpen, english.lockNow, english.trayQuit]);
  });

  it("shows the first-run guide after the first sign-in, and the unlock screen when the system locks", async () => {
    await ui.type(english.email, email);
    await ui.type(english.master, password);
    await ui.press(english.signIn);
    await until("the first-run guide", (now) =>
      now.headings.includes(english.onboarding.desktop[0].title) ? true : undefined,
    );
    await ui.press(english.onboarding.skip);
    await until("the vault", (now) => (now.buttons.includes(english.lockNow) ? true : undefined));
    await busCall(
      { system: logindMock.system.address },
      logind,
      `${logindPath}/session/c1`,
      "org.freedesktop.login1.Session.Lock",
    );
    const locked = await until("the unlock screen", (now) =>
      now.headings.includes(english.lockedTitle) ? now : undefined,
    );
    expect(locked.buttons).toContain(english.unlock);
  });
});
