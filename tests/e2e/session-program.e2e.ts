// The vault session in the real program: the session the page builds (host HTTP, the Secret
// Service through the host's store, the offline-copy file, the test build's software
// authenticator) against the reference service, across restarts of the program.
import { execFile } from "node:child_process";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient } from "../../frontend/api/client";
import { browserHttp } from "../../frontend/api/http";
import { clearKeyring, freshUserDirs, hasEnded, programPath, requireDisplay } from "./support/program";
import { waitFor } from "./support/wait";
import { builtServiceOrigin, pageScript } from "./support/page-bundle";
import { startServiceAt, type FixedService } from "./support/service-at";
import { WebDriver, type Session } from "./support/webdriver";

const run = promisify(execFile);
const identifier = "com.nuvrel.desktop";
const email = `program-${Date.now()}@example.test`;
const password = "correct horse battery staple";
const itemPassword = "hunter2-in-the-program";

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

let service: FixedService | undefined;
let driver: WebDriver | undefined;
let page: Session | undefined;
let script = "";
let copyFile = "";

/** The keyring entry `key` of this program, or null when there is none. */
async function keyringEntry(key: string): Promise<string | null> {
  return run("secret-tool", ["lookup", "service", identifier, "key", key], { encoding: "utf8" }).then(
    ({ stdout }) => stdout,
    () => null,
  );
}

/** Runs `NuvrelSession[name](...args)` in the page and returns what it resolved with. */
async function inPage<T>(name: string, ...args: Json[]): Promise<T> {
  const outcome = (await page!.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.resolve().then(() => window.NuvrelSession[arguments[0]](...arguments[1]))
       .then((value) => done({ value: value === undefined ? null : value }), (error) => done({ thrown: String(error && error.message || error) }));`,
    [name, args],
  )) as { value?: T; thrown?: string };
  if (outcome.thrown !== undefined) throw new Error(`${name} in the page: ${outcome.thrown}`);
  return outcome.value as T;
}

/** Starts the program with the session script in its page and returns the new session's status. */
async function startProgram(): Promise<{ state: string; email: string | null; hello?: boolean }> {
  page = await driver!.newSession(programPath());
  await driver!.request("POST", `/session/${page.id}/timeouts`, { script: 60_000 });
  await page.executeAsync(
    "const done = arguments[0]; (function poll() { document.readyState === 'complete' ? done(true) : setTimeout(poll, 50); })();",
  );
  expect(await page.execute(script)).toBe(true);
  return inPage("start");
}

/** Quits the program and waits until it is gone, so the next start is a new process. */
async function restartProgram(): Promise<{ state: string; email: string | null; hello?: boolean }> {
  const pid = await driver!.programPid();
  await page!.close();
  page = undefined;
  await waitFor("the program to end", () => Promise.resolve(hasEnded(pid) ? true : undefined));
  return startProgram();
}

interface StoredSession {
  readonly token: string;
  readonly email: string;
  readonly deviceId: string;
}

beforeAll(async () => {
  requireDisplay();
  const origin = builtServiceOrigin();
  script = await pageScript(resolve(import.meta.dirname, "support/session-page.ts"), "NuvrelSession", origin);
  service = await startServiceAt(origin);
  await clearKeyring();
  const dirs = freshUserDirs();
  copyFile = join(dirs["XDG_DATA_HOME"]!, identifier, "vault-cache.json");
  driver = await WebDriver.start({ ...dirs, NUVREL_TEST_AUTHENTICATOR: "1" });
  expect(await startProgram()).toMatchObject({ state: "signed-out" });
});

afterAll(async () => {
  await page?.close().catch(() => undefined);
  driver?.stop();
  await service?.stop();
  await clearKeyring();
});

describe("the vault session in the program", () => {
  let stored: StoredSession;
  let itemId = "";

  it("keeps the sign-in in the Secret Service, so a restarted program starts locked", async () => {
    expect(await inPage("signUp", email, password)).not.toHaveProperty("error");
    await service!.confirm(email);
    expect(await inPage("signIn", email, password)).toMatchObject({ status: { state: "unlocked", email } });
    const saved = await inPage<{ ok: boolean; id: string }>("saveItem", { name: "Router", password: itemPassword });
    expect(saved.ok).toBe(true);
    itemId = saved.id;

    stored = JSON.parse((await keyringEntry("session")) ?? "null") as StoredSession;
    expect(stored).toMatchObject({ token: expect.stringMatching(/^nvd_/), email });
    expect(await restartProgram()).toMatchObject({ state: "locked", email });
  });

  it("writes the offline copy after unlock, holding only what the service stores", async () => {
    // The copy of the sign-in is removed so that only the unlock can have written the one found.
    rmSync(copyFile, { force: true });
    expect(await inPage("unlock", password)).toMatchObject({ status: { state: "unlocked", email } });
    const text = await waitFor("the offline copy", async () =>
      existsSync(copyFile) ? readFileSync(copyFile, "utf8") : undefined,
    );

    for (const secret of [stored.token, password, itemPassword]) expect(text).not.toContain(secret);
    const copy = JSON.parse(text) as Record<string, unknown>;
    expect(Object.keys(copy)).toEqual(["format", "deviceId", "email", "revision", "vaultKey", "items", "folders"]);
    expect(copy).toMatchObject({ format: 1, deviceId: stored.deviceId, email, items: [{ id: itemId }] });
    // The vault key only as the service keeps it: wrapped under the master password.
    const atService = await new ApiClient(service!.origin, browserHttp()).vaultKey(stored.token);
    expect(atService).toMatchObject({ ok: true, data: copy["vaultKey"] });
  });

  it("sets up the authenticator with the master password and unlocks with it after a restart", async () => {
    expect(await inPage("setupHello", "not the password")).toMatchObject({ error: "wrong_password" });
    expect(await keyringEntry("hello")).toBeNull();
    expect(await inPage("setupHello", password)).toMatchObject({ status: { state: "unlocked", hello: true } });
    const hello = JSON.parse((await keyringEntry("hello")) ?? "null") as Record<string, string>;
    expect(hello).toMatchObject({ deviceId: stored.deviceId.toLowerCase() });
    for (const member of ["iv", "ciphertext", "tag"])
      expect(readFileSync(copyFile, "utf8")).not.toContain(hello[member]);

    expect(await restartProgram()).toMatchObject({ state: "locked", hello: true });
    expect(await inPage("unlockWithHello")).toMatchObject({ status: { state: "unlocked", hello: true } });
    expect(await inPage("item", itemId)).toMatchObject({ data: { name: "Router", password: itemPassword } });
  });

  it("removes the stored records and the copy at sign-out", async () => {
    expect(await inPage("signOut")).toMatchObject({ state: "signed-out" });
    expect([await keyringEntry("session"), await keyringEntry("hello")]).toEqual([null, null]);
    expect(existsSync(copyFile)).toBe(false);
  });
});
