// Benchmarks in the program's web view, each against a reference measured in the same run: Argon2id
// against native libsodium, and the vault's open-to-list path against its goals and the same path
// in Node. Run by scripts/bench (never by the tests); asserts nothing about time and writes its
// figures to NUVREL_BENCH_REPORT.
import { execFile } from "node:child_process";
import { readFileSync, realpathSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { promisify } from "node:util";
import { afterAll, expect, it } from "vitest";
import { ApiClient } from "../../../frontend/api/client";
import { browserHttp } from "../../../frontend/api/http";
import { deriveKeys } from "../../../frontend/crypto/kdf";
import { runSessionBench, timedDeriveKeys, type SessionBenchResult } from "../../../frontend/session/bench";
import { MemoryStore } from "../../../frontend/test-support/test-service";
import { freshUserDirs, programPath, requireDisplay, waitFor } from "../support/desktop";
import { nodeSession, seedItems, signUpConfirmed } from "../support/accounts";
import { builtServiceOrigin, pageScript } from "../support/page-bundle";
import { startServiceAt, type FixedService } from "../support/service-at";
import { WebDriver, type Session } from "../support/webdriver";
import type { PageCryptoOptions, PageCryptoResult, PageSessionOptions } from "./page";

const run = promisify(execFile);
const itemCount = Number(process.env.NUVREL_BENCH_ITEMS ?? "10000");
const derivations = 5;
const starts = 3;
const password = "benchmark password";
const salt = "nuvrel-kat-salt1";
const accountPassword = "correct horse battery staple";
const syncCycles = 200;

function required(name: string): string {
  const value = process.env[name];
  if (value === undefined || value === "") throw new Error(`${name} is not set (run through scripts/bench)`);
  return value;
}

interface Native {
  readonly firstMs: number;
  readonly laterMs: number[];
  readonly tagHex: string;
}

/** One process of the native reference: its first derivation, then the later ones. */
async function nativeArgon2(): Promise<Native> {
  const { stdout } = await run(required("NUVREL_NATIVE_ARGON2"), [
    password,
    Buffer.from(salt, "utf8").toString("hex"),
    "65536",
    "3",
    String(derivations),
  ]);
  const field = (name: string) => stdout.match(new RegExp(`${name}=(\\S+)`))?.[1] ?? "";
  return {
    firstMs: Number(field("first_ms")),
    laterMs: field("later_ms").split(",").map(Number),
    tagHex: field("tag"),
  };
}

const median = (values: readonly number[]): number => {
  const sorted = [...values].sort((x, y) => x - y);
  const middle = Math.floor(sorted.length / 2);
  const at = (index: number): number => sorted[index] ?? Number.NaN;
  return sorted.length % 2 === 1 ? at(middle) : (at(middle - 1) + at(middle)) / 2;
};

/** Runs `NuvrelBench[name](options)` in the page and returns what it resolved with. */
async function inPage<T>(
  session: Session,
  name: "crypto" | "session" | "syncCycles",
  options: PageCryptoOptions | PageSessionOptions | number,
): Promise<T> {
  const outcome = (await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.NuvrelBench[arguments[0]](arguments[1]).then((value) => done({ value }), (error) => done({ thrown: String(error && error.message || error) }));`,
    [name, typeof options === "number" ? options : { ...options }],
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

/** PSS in KiB of the running program and every process below it (its web and network processes). */
async function programPssKib(): Promise<number> {
  const program = realpathSync(programPath());
  const { stdout } = await run("pgrep", ["-f", program]).catch(() => ({ stdout: "" }));
  const roots = stdout
    .split("\n")
    .filter((line) => line !== "")
    .map(Number)
    .filter((pid) => {
      try {
        return realpathSync(`/proc/${String(pid)}/exe`) === program;
      } catch {
        return false;
      }
    });
  if (roots.length !== 1) throw new Error(`expected one running program, found ${String(roots.length)}`);
  const all = [roots[0] ?? 0];
  for (let i = 0; i < all.length; i++) {
    const pid = String(all[i]);
    try {
      const children = readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim();
      if (children !== "") all.push(...children.split(/\s+/).map(Number));
    } catch {
      // ended meanwhile
    }
  }
  let total = 0;
  for (const pid of all) {
    try {
      const rollup = readFileSync(`/proc/${String(pid)}/smaps_rollup`, "utf8");
      total += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? "0");
    } catch {
      // ended meanwhile
    }
  }
  return total;
}

interface MemoryFigures {
  readonly openKib: number;
  readonly beforeSyncKib: number;
  readonly afterSyncKib: number;
  readonly failedSyncs: number;
}

const ms = (value: number) => `${String(Math.round(value))} ms`;
const ratio = (value: number) => value.toFixed(2);

const list = (values: readonly number[]) => `[${values.map(Math.round).join(", ")}]`;

const mib = (kib: number) => `${(kib / 1024).toFixed(1)} MiB`;

function memoryLines(memory: MemoryFigures, items: number): string[] {
  const reference = Number(process.env.NUVREL_BENCH_REFERENCE_PSS_KIB ?? "");
  const against = Number.isFinite(reference) && reference > 0;
  const growth = (memory.afterSyncKib / memory.beforeSyncKib - 1) * 100;
  return [
    `Memory (PSS of the program and its web and network processes)`,
    `  vault of ${String(items)} items opened and listed by the session in the page (the vault list screen does not exist yet): ` +
      mib(memory.openKib) +
      (against
        ? `, plain GTK + WebKitGTK window ${mib(reference)}, ratio ${ratio(memory.openKib / reference)} (goal 0.9 at most)`
        : ""),
    `  ${String(syncCycles)} forced sync cycles with the vault open: ${mib(memory.beforeSyncKib)} before, ${mib(memory.afterSyncKib)} after, ` +
      `growth ${growth.toFixed(1)} % (goal 5 % at most)` +
      (memory.failedSyncs > 0 ? `; ${String(memory.failedSyncs)} syncs failed` : ""),
  ];
}

function report(
  native: Native[],
  page: PageCryptoResult[],
  node: SessionBenchResult,
  view: SessionBenchResult,
  seedMs: number,
  memory: MemoryFigures,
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
    ...memoryLines(memory, view.items),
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
  await started.close();
  await waitFor("the program to end", async () => {
    const found = await run("pgrep", ["-f", programPath()]).then(
      () => true,
      () => false,
    );
    return found ? undefined : true;
  });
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
    native.push(await nativeArgon2());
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
  // Settled figures: the page's collector and the memory-pressure handler get a moment after each step.
  const settle = () => new Promise((resolve) => setTimeout(resolve, 5_000));
  await settle();
  const openKib = await programPssKib();
  const beforeSyncKib = openKib;
  const failedSyncs = await inPage<number>(page, "syncCycles", syncCycles);
  await settle();
  const afterSyncKib = await programPssKib();
  writeFileSync(
    reportPath,
    report(native, crypto, node.result, view, node.seedMs, { openKib, beforeSyncKib, afterSyncKib, failedSyncs }),
  );
});
