// Benchmarks in the program's web view, each against a reference measured in the same run: Argon2id
// against native libsodium, and the vault's open-to-list path against its goals and the same path
// in Node. Run by scripts/bench (never by the tests); asserts nothing about time and writes its
// figures to NUVREL_BENCH_REPORT.
import { writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, expect, it } from "vitest";
import { ApiClient } from "../../../frontend/api/client";
import { browserHttp } from "../../../frontend/api/http";
import { deriveKeys } from "../../../frontend/crypto/kdf";
import { runSessionBench, timedDeriveKeys, type SessionBenchResult } from "../../../frontend/session/bench";
import { MemoryStore } from "../../../frontend/test-support/test-service";
import { freshUserDirs, hasEnded, programPath, requireDisplay } from "../support/program";
import { waitFor } from "../support/wait";
import { nodeSession, seedItems, signUpConfirmed } from "../support/accounts";
import { builtServiceOrigin, pageScript } from "../support/page-bundle";
import { startServiceAt, type FixedService } from "../support/service-at";
import { WebDriver, type Session } from "../support/webdriver";
import { list, median, ms, nativeArgon2 as nativeRun, ratio, required, type Native } from "./figures";
import type { PageCryptoOptions, PageCryptoResult, PageSessionOptions } from "./page";

const itemCount = Number(process.env.NUVREL_BENCH_ITEMS ?? "10000");
const derivations = 5;
const starts = 3;
const password = "benchmark password";
const salt = "nuvrel-kat-salt1";
const accountPassword = "correct horse battery staple";

/** Runs `NuvrelBench[name](options)` in the page and returns what it resolved with. */
async function inPage<T>(
  session: Session,
  name: "crypto" | "session",
  options: PageCryptoOptions | PageSessionOptions,
): Promise<T> {
  const outcome = (await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.NuvrelBench[arguments[0]](arguments[1]).then((value) => done({ value }), (error) => done({ thrown: String(error && error.message || error) }));`,
    [name, { ...options }],
  )) as { value?: T; thrown?: string };
  if (outcome.thrown !== undefined) throw new Error(`${name} in the page: ${outcome.thrown}`);
  return outcome.value as T;
}

/** Signs up, seeds `itemCount` own items through a Node session, and runs the session benchmark there. */
async function seedAndRunInNode(
  service: FixedService,
  email: string,
): Promise<{ seedMs: number; result: SessionBenchResult }> {
  const timed = timedDeriveKeys(deriveKeys);
  const session = nodeSession({
    api: new ApiClient(service.origin, browserHttp()),
    store: new MemoryStore(),
    deriveKeys: timed.deriveKeys,
    deviceName: () => "Nuvrel bench — Node",
    idleMs: 3_600_000,
  });
  await signUpConfirmed(session, service, email, accountPassword);
  expect((await session.signIn({ email, password: accountPassword, replaceDevice: false })).status.state).toBe(
    "unlocked",
  );
  const seedMs = await seedItems(session, itemCount);
  // Sixteen writers at once leave the service's database briefly contended (writes of several
  // seconds were seen at the end of seeding); an unlock is never timed in that wake.
  await new Promise((resolve) => setTimeout(resolve, 3_000));
  session.lock();
  return { seedMs, result: await runSessionBench(session, accountPassword, timed.derivedAt) };
}

function report(
  native: Native[],
  page: PageCryptoResult[],
  node: SessionBenchResult,
  view: SessionBenchResult,
  seedMs: number,
): string {
  const nativeFirst = native.map((run) => run.firstMs);
  const nativeLater = native.flatMap((run) => run.laterMs);
  const pageFirst = page.map((run) => run.firstDerivationMs);
  const pageLater = page.flatMap((run) => run.laterDerivationMs);
  const tags = new Set([...native.map((run) => run.tagHex), ...page.map((run) => run.tagHex)]);
  const opened = page.find((run) => run.items > 0) ?? page[0];
  if (opened === undefined) throw new Error("no page figures");
  const sessionLine = (where: string, r: SessionBenchResult) =>
    `  ${where}: open-to-list ${ms(r.openToListMs)} (${ratio(r.openRatio)} of the goal; open ${ms(r.openMs)}, first list ${ms(r.firstListMs)}), ` +
    `re-list median ${ms(r.relistMedianMs)} ${list(r.relistMs)} (${ratio(r.relistRatio)} of the goal; bare openItem floor ${ms(r.referenceOpenMs)})`;
  return [
    `Argon2id at ${String(opened.params.memoryKib)} KiB, ${String(opened.params.iterations)} iterations, ${String(opened.params.parallelism)} lane; ` +
      `page derives through ${opened.route === "host" ? "the host's kdf_argon2id" : `its WebAssembly build (${opened.simd ? "SIMD" : "plain"})`}; ` +
      `same tag as libsodium: ${tags.size === 1 ? "yes" : `NO ${[...tags].join(" ")}`}`,
    `  first derivation after start, median of ${String(page.length)} program starts and ${String(native.length)} processes: ` +
      `web view ${ms(median(pageFirst))} ${list(pageFirst)}, native libsodium ${ms(median(nativeFirst))} ${list(nativeFirst)}, ` +
      `ratio ${ratio(median(pageFirst) / median(nativeFirst))} (goal 1.1 at most)`,
    `  later derivations, median of ${String(pageLater.length)}: web view ${ms(median(pageLater))} ${list(pageLater)}, ` +
      `native libsodium ${ms(median(nativeLater))} ${list(nativeLater)}, ratio ${ratio(median(pageLater) / median(nativeLater))} (goal 1.1 at most)`,
    `  page Argon2 warm-up ${list(page.map((run) => run.prepareMs))}; opening ${String(opened.items)} sealed items with openItem in the web view: ${ms(opened.openItemsMs)}`,
    `Vault with ${String(view.items)} own items at the reference service (goals: open-to-list under 1000 ms, re-list under 150 ms; seeded in ${ms(seedMs)})`,
    sessionLine("web view", view),
    sessionLine("Node    ", node),
    `  web view / Node: open-to-list ${ratio(view.openToListMs / node.openToListMs)}, re-list ${ratio(view.relistMedianMs / node.relistMedianMs)}`,
    "",
  ].join("\n");
}

let service: FixedService | undefined;
let driver: WebDriver | undefined;
let page: Session | undefined;
afterAll(async () => {
  await page?.close().catch(() => undefined);
  driver?.stop();
  await service?.stop();
});

/** Starts the program under the driver with the benchmark script in its page. */
async function startProgram(script: string): Promise<Session> {
  if (driver === undefined) throw new Error("no driver");
  const started = await driver.newSession(programPath());
  await driver.request("POST", `/session/${started.id}/timeouts`, { script: 600_000 });
  await started.executeAsync(
    "const done = arguments[0]; (function poll() { document.readyState === 'complete' ? done(true) : setTimeout(poll, 50); })();",
  );
  await started.execute(script);
  expect(await started.execute("return window.NuvrelBench.isHost();")).toBe(true);
  return started;
}

/** Ends the program; the next one must not find it still holding the application's name. */
async function stopProgram(started: Session): Promise<void> {
  if (driver === undefined) throw new Error("no driver");
  const pid = await driver.programPid();
  await started.close();
  await waitFor("the program to end", () => Promise.resolve(hasEnded(pid) ? true : undefined));
}

it("measures the web view against its references", { timeout: 900_000 }, async () => {
  requireDisplay();
  const reportPath = required("NUVREL_BENCH_REPORT");
  const origin = builtServiceOrigin();
  const script = await pageScript(resolve(import.meta.dirname, "page.ts"), "NuvrelBench", origin);
  service = await startServiceAt(origin);
  driver = await WebDriver.start(freshUserDirs());

  // A first derivation is one figure per start, so the program and the native tool start several
  // times, taking turns; the last program start also opens the items and stays for the session.
  const native: Native[] = [];
  const crypto: PageCryptoResult[] = [];
  for (let start = 0; start < starts; start++) {
    native.push(await nativeRun(password, salt, derivations));
    page = await startProgram(script);
    const last = start === starts - 1;
    crypto.push(
      await inPage<PageCryptoResult>(page, "crypto", { password, salt, derivations, items: last ? itemCount : 0 }),
    );
    if (!last) {
      await stopProgram(page);
      page = undefined;
    }
  }

  const email = `bench-${String(Date.now())}@example.test`;
  const node = await seedAndRunInNode(service, email);
  if (page === undefined) throw new Error("the program did not stay up");
  const view = await inPage<SessionBenchResult>(page, "session", { origin, email, password: accountPassword });
  expect([node.result.items, view.items]).toEqual([itemCount, itemCount]);
  writeFileSync(reportPath, report(native, crypto, node.result, view, node.seedMs));
});
