// The real program on the private desktop against the reference service on the origin it was built with,
// driven through WebDriver from its signed-out first screen, and everything it started ended again.
import { clearKeyring, freshUserDirs, programPath, requireDisplay } from "./program";
import { builtServiceOrigin } from "./page-bundle";
import { programPage, type ProgramPage } from "./program-page";
import { startServiceAt, type FixedService } from "./service-at";
import { WebDriver, type Session } from "./webdriver";

export interface ProgramRun {
  readonly service: FixedService;
  readonly driver: WebDriver;
  readonly page: Session;
  readonly ui: ProgramPage;
  /** Ends the program, its driver and the service, and empties the keyring. */
  close(): Promise<void>;
}

export interface ProgramOptions {
  /** The program's environment: fresh user folders unless given. */
  readonly env?: Record<string, string>;
  /** How long the page helpers wait for a control or a text. */
  readonly uiTimeoutMs?: number;
  /** Runs once the service is up, before the program starts (accounts made on another device). */
  readonly prepare?: (service: FixedService) => Promise<void>;
}

export async function openProgram(options: ProgramOptions = {}): Promise<ProgramRun> {
  requireDisplay();
  await clearKeyring();
  const service = await startServiceAt(builtServiceOrigin());
  let driver: WebDriver | undefined;
  let page: Session | undefined;
  const close = async () => {
    await page?.close().catch(() => undefined);
    await driver?.endProgram();
    await clearKeyring();
    driver?.stop();
    await service.stop();
  };
  try {
    await options.prepare?.(service);
    driver = await WebDriver.start(options.env ?? freshUserDirs());
    page = await driver.newSession(programPath());
    await page.executeAsync(
      "const done = arguments[0]; (function poll() { document.querySelector('.signed-out') ? done(true) : setTimeout(poll, 50); })();",
    );
    return { service, driver, page, ui: programPage(page, options.uiTimeoutMs), close };
  } catch (error) {
    // A half-started run is ended here: the caller never learns of it to end it.
    await close().catch(() => undefined);
    throw error;
  }
}
