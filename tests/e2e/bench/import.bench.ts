// Import through the real program against the reference service: a browser CSV of 10,000 logins chosen in
// the Import card, previewed and saved, beside the same number of single saves made by the session directly
// (in Node, same service, same run), with the window's frame gaps while the import runs. Run by scripts/bench
// (never by the tests); asserts nothing about time and writes its figures to NUVREL_BENCH_REPORT.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, expect, it } from "vitest";
import { ApiClient } from "../../../frontend/api/client";
import { browserHttp } from "../../../frontend/api/http";
import { MemoryStore } from "../../../frontend/test-support/test-service";
import { fill, stringsFor } from "../../../frontend/ui/text";
import { nodeSession, seedItems, signUpConfirmed } from "../support/accounts";
import { clearKeyring, freshUserDirs, programPath, requireDisplay } from "../support/program";
import { waitFor } from "../support/wait";
import { builtServiceOrigin } from "../support/page-bundle";
import { programPage } from "../support/program-page";
import { startServiceAt, type FixedService } from "../support/service-at";
import { WebDriver, type Session } from "../support/webdriver";
import { ms, ratio, required } from "./figures";

const count = Number(process.env.NUVREL_BENCH_IMPORT_ITEMS ?? "10000");
const password = "correct horse battery staple";
const s = stringsFor("ar", "linux");

let service: FixedService | undefined;
let driver: WebDriver | undefined;
let page: Session | undefined;
const fileDir = mkdtempSync(join(tmpdir(), "nuvrel-import-bench-"));

afterAll(async () => {
  await page?.close().catch(() => undefined);
  await driver?.endProgram().catch(() => undefined);
  driver?.stop();
  await clearKeyring();
  await service?.stop();
  rmSync(fileDir, { recursive: true, force: true });
});

function newSession(origin: string) {
  return nodeSession({
    api: new ApiClient(origin, browserHttp()),
    store: new MemoryStore(),
    deviceName: () => "Nuvrel bench — Node",
    idleMs: 3_600_000,
  });
}

/** Chromium's header and a row per login, each with its own site, user name and password. */
function browserCsv(rows: number): string {
  const lines = ["name,url,username,password,note"];
  for (let i = 0; i < rows; i++)
    lines.push(
      `Site ${String(i)},https://site${String(i)}.example.test/login,user${String(i)}@example.test,pw-${String(i)}-x7Q!,`,
    );
  return lines.join("\n");
}

// Counts every frame of the page from now on: the longest gap and the gaps a person notices.
const frameRecorder = `
  const g = (window.__importFrames = { last: performance.now(), longest: 0, over50: 0, frames: 0, run: true });
  const tick = () => {
    if (!g.run) return;
    const now = performance.now();
    const gap = now - g.last;
    g.last = now;
    g.frames += 1;
    if (gap > g.longest) g.longest = gap;
    if (gap > 50) g.over50 += 1;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

interface Frames {
  readonly longest: number;
  readonly over50: number;
  readonly frames: number;
}

it("imports 10,000 logins through the program beside the session's single saves", { timeout: 3_600_000 }, async () => {
  requireDisplay();
  const reportPath = required("NUVREL_BENCH_REPORT");
  const origin = builtServiceOrigin();
  service = await startServiceAt(origin);
  await clearKeyring();
  const stamp = String(Date.now());

  // The reference: the same number of new items saved one request each by the session, sixteen in flight.
  const direct = newSession(origin);
  const directEmail = `import-direct-${stamp}@example.test`;
  await signUpConfirmed(direct, service, directEmail, password);
  expect((await direct.signIn({ email: directEmail, password, replaceDevice: false })).status.state).toBe("unlocked");
  const directMs = await seedItems(direct, count);

  const email = `import-program-${stamp}@example.test`;
  await signUpConfirmed(newSession(origin), service, email, password);
  const file = join(fileDir, "Chrome Passwords.csv");
  writeFileSync(file, browserCsv(count));

  driver = await WebDriver.start(freshUserDirs());
  page = await driver.newSession(programPath());
  const ui = programPage(page, 600_000);
  await page.executeAsync(
    "const done = arguments[0]; (function poll() { document.querySelector('.signed-out') ? done(true) : setTimeout(poll, 50); })();",
  );
  await ui.type(s.email, email);
  await ui.type(s.master, password);
  await ui.press(s.signIn);
  await ui.press(s.onboarding.skip);
  await ui.press(s.tabs.settings);
  const field = await page.element("return document.querySelector('#settings-import input[type=file]');");
  if (field === null) throw new Error("no file field in the Import card");

  const chosen = performance.now();
  await page.type(field, file);
  await ui.shows(fill(s.importPreviewTitle, { file: "Chrome Passwords.csv" }), 600_000);
  const previewMs = performance.now() - chosen;

  const start = await ui.control("button", fill(s.importConfirm, { count }));
  await page.execute(frameRecorder);
  const pressed = performance.now();
  await page.click(start);
  const done = fill(s.importDone, { count });
  await waitFor(
    "the import to finish",
    async () => ((await page?.execute("return document.body.innerText;")) as string).includes(done) || undefined,
    3_000_000,
  );
  const importMs = performance.now() - pressed;
  const frames = (await page.execute(
    "const g = window.__importFrames; g.run = false; return { longest: g.longest, over50: g.over50, frames: g.frames };",
  )) as unknown as Frames;

  writeFileSync(
    reportPath,
    [
      `import of ${String(count)} logins from a browser CSV through the program (reference service on loopback):`,
      `  file chosen to preview shown ${ms(previewMs)}; Import pressed to "done" ${ms(importMs)} ` +
        `(${(count / (importMs / 1000)).toFixed(0)} items/s)`,
      `  the same number of single saves by the session directly in Node, 16 in flight: ${ms(directMs)}; ` +
        `ratio program import / direct saves ${ratio(importMs / directMs)}`,
      `  frames during the import: ${String(frames.frames)}, longest gap ${ms(frames.longest)}, ` +
        `gaps over 50 ms ${String(frames.over50)}`,
      "",
    ].join("\n"),
  );
});
