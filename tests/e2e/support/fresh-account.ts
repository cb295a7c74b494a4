// A fresh account on the reference service, set up the way each kind of test meets it: signed up (and in)
// on the user's other device, a session in Node, with items saved there; or signed up and in through the
// screens of the real program, or signed in on the vault page in Chromium.
import { resolve } from "node:path";
import type { Browser, Page } from "playwright-core";
import { expect } from "vitest";
import { ApiClient } from "../../../frontend/api/client";
import { browserHttp } from "../../../frontend/api/http";
import type { ItemPayload } from "../../../frontend/crypto/items";
import type { HelloAdapter, SecureStore, VaultSession } from "../../../frontend/session/index";
import { MemoryStore } from "../../../frontend/test-support/test-service";
import { fill, stringsFor, type Strings } from "../../../frontend/ui/text";
import { launchChromium } from "../../catalogue/render";
import { nodeSession, signUpConfirmed } from "./accounts";
import { servePageSource } from "./app-page";
import { shortClipboardClear, type ProgramPage } from "./program-page";
import { freshUserDirs } from "./program";
import { openProgram, type ProgramRun } from "./program-run";
import { startService, type RunningService } from "./service";
import type { Session } from "./webdriver";

export interface Account {
  readonly email: string;
  readonly password: string;
}

interface Service {
  readonly origin: string;
  confirm(email: string): Promise<void>;
}

interface Device {
  readonly api?: ApiClient;
  readonly store?: SecureStore;
  readonly hello?: HelloAdapter;
}

/** Signs the account up from a new Node session and follows the confirmation link; answers the session. */
export async function signedUp(service: Service, account: Account, device: Device = {}): Promise<VaultSession> {
  const session = nodeSession({
    api: device.api ?? new ApiClient(service.origin, browserHttp()),
    store: device.store ?? new MemoryStore(),
    hello: device.hello,
  });
  await signUpConfirmed(session, service, account.email, account.password);
  return session;
}

/** The user's other device: the account signed up and in there, with `items` saved one by one. */
export async function otherDevice(
  service: Service,
  account: Account,
  items: readonly ItemPayload[] = [],
  device: Device = {},
): Promise<VaultSession> {
  const session = await signedUp(service, account, device);
  const { email, password } = account;
  expect((await session.signIn({ email, password, replaceDevice: false })).status.state).toBe("unlocked");
  for (const item of items) expect(await session.saveItem(null, item, 0)).toMatchObject({ ok: true });
  return session;
}

/** A login as the item editor saves one: the fields given, every other field empty. */
export function login(fields: {
  readonly name: string;
  readonly username?: string;
  readonly password?: string;
  readonly url?: string;
  readonly totpSecret?: string;
}): ItemPayload {
  return { kind: "login", username: "", password: "", url: "", notes: "", favorite: false, totpSecret: "", ...fields };
}

/**
 * The real program on its signed-out first screen, with fresh folders, the short clipboard clear and the
 * account made on the user's other device holding `items`.
 */
export function openProgramWith(
  account: Account,
  items: readonly ItemPayload[],
  env: Record<string, string> = shortClipboardClear,
): Promise<ProgramRun> {
  return openProgram({
    env: { ...freshUserDirs(), ...env },
    prepare: async (service) => {
      await otherDevice(service, account, items);
    },
  });
}

/** Signs in on the program's sign-in screen and skips the guide that the first unlock on a computer opens. */
export async function signInOnScreens(ui: ProgramPage, s: Strings, account: Account): Promise<void> {
  await ui.type(s.email, account.email);
  await ui.type(s.master, account.password);
  await ui.press(s.signIn);
  await ui.press(s.onboarding.skip);
}

/** From the program's sign-up form: signs up, follows the e-mailed link, then signs in as above. */
export async function signUpOnScreens(
  page: Session,
  ui: ProgramPage,
  s: Strings,
  service: Service,
  account: Account,
): Promise<void> {
  await ui.type(s.email, account.email);
  await ui.type(s.master, account.password);
  await ui.type(s.acct.confirmMaster, account.password);
  await page.click(await ui.control("field", s.acct.terms));
  await ui.press(s.acct.signUpSubmit);
  await ui.shows(fill(s.acct.sentBody, { email: account.email }));
  await service.confirm(account.email);
  await ui.press(s.acct.backToSignIn);
  await signInOnScreens(ui, s, account);
}

/** The vault page at `url` in a new English browser context past the guide, signed in, showing the vault. */
export async function vaultPageSignedIn(browser: Browser, url: string, account: Account): Promise<Page> {
  const s = stringsFor("en", "linux");
  const context = await browser.newContext({ viewport: { width: 1100, height: 800 } });
  await context.addInitScript(() => {
    localStorage.setItem("nuvrel.language", "en");
    localStorage.setItem("nuvrel.onboarded", "1");
  });
  const page = await context.newPage();
  await page.goto(url);
  await page.getByLabel(s.email, { exact: true }).fill(account.email);
  await page.getByLabel(s.master, { exact: true }).fill(account.password);
  await page.getByRole("button", { name: s.signIn, exact: true }).click();
  await page.getByRole("heading", { name: s.vaultTitle, exact: true }).waitFor({ timeout: 120_000 });
  return page;
}

export interface VaultPage {
  readonly service: RunningService;
  /** The account's session on the user's other device. */
  readonly other: VaultSession;
  readonly page: Page;
  close(): Promise<void>;
}

/**
 * A service with the account on the other device holding `items` (after `prepare`, given the session, has
 * run), and the test vault page signed in to the same account in Chromium.
 */
export async function openVaultPage(
  account: Account,
  items: readonly ItemPayload[],
  prepare: (other: VaultSession) => Promise<void> = async () => undefined,
): Promise<VaultPage> {
  const service = await startService();
  let served: { close(): Promise<void> } | undefined;
  let browser: Browser | undefined;
  const close = async () => {
    await browser?.close();
    await served?.close();
    await service.stop();
  };
  try {
    const other = await otherDevice(service, account);
    await prepare(other);
    for (const item of items) expect(await other.saveItem(null, item, 0)).toMatchObject({ ok: true });
    const source = await servePageSource(resolve(import.meta.dirname, "..", "vault-page"), service.origin);
    served = source;
    browser = await launchChromium();
    return { service, other, page: await vaultPageSignedIn(browser, source.url, account), close };
  } catch (error) {
    await close().catch(() => undefined);
    throw error;
  }
}
