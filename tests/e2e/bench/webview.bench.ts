// Benchmarks in the program's web view, each against a reference measured in the same run: Argon2id
// against native libsodium, and the vault's open-to-list path against its goals and the same path
// in Node. Run by scripts/bench (never by the tests); asserts nothing about time and writes its
// figures to NUVREL_BENCH_REPORT.
import { execFile } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { promisify } from "node:util";
import { build, type Rollup } from "vite";
import { afterAll, expect, it } from "vitest";
import { ApiClient } from "../../../frontend/api/client";
import { browserHttp } from "../../../frontend/api/http";
import type { CryptoBenchResult } from "../../../frontend/crypto/bench";
import { deriveKeys } from "../../../frontend/crypto/kdf";
import { runSessionBench, timedDeriveKeys, type SessionBenchResult } from "../../../frontend/session/bench";
import { cryptoDeps } from "../../../frontend/session/crypto-deps";
import { createVaultSession, submitSignUp } from "../../../frontend/session/index";
import { MemoryStore } from "../../../frontend/session/test-service";
import { freshUserDirs, programPath, requireDisplay } from "../support/desktop";
import { startServiceAt, type FixedService } from "../support/service-at";
import { WebDriver, type Session } from "../support/webdriver";
import type { PageCryptoOptions, PageSessionOptions } from "./page";

const run = promisify(execFile);
const itemCount = Number(process.env.NUVREL_BENCH_ITEMS ?? "10000");
const derivations = 5;
const password = "benchmark password";
const salt = "nuvrel-kat-salt1";
const accountPassword = "correct horse battery staple";

function required(name: string): string {
  const value = process.env[name];
  if (value === undefined || value === "") throw new Error(`${name} is not set (run through scripts/bench)`);
  return value;
}

function builtServiceOrigin(): string {
  const cache = readFileSync(resolve(dirname(programPath()), "..", "CMakeCache.txt"), "utf8");
  const origin = cache.match(/^NUVREL_SERVICE_ORIGIN:STRING=(.*)$/m)?.[1];
  if (origin === undefined) throw new Error("no NUVREL_SERVICE_ORIGIN in the build's cache");
  return origin;
}

/** page.ts as one script that sets window.NuvrelBench, built the way the program's page is. */
async function pageScript(origin: string): Promise<string> {
  const output = (await build({
    configFile: false,
    logLevel: "silent",
    define: {
      __NUVREL_CONFIG__: JSON.stringify({ productName: "Nuvrel", version: "0.0.0", identifier: "com.nuvrel.desktop", serviceOrigin: origin }),
    },
    build: {
      write: false,
      minify: false,
      lib: { entry: resolve(import.meta.dirname, "page.ts"), formats: ["iife"], name: "NuvrelBench", fileName: () => "bench.js" },
    },
  })) as Rollup.RollupOutput[];
  const chunk = output[0]?.output.find((file) => file.type === "chunk");
  if (chunk === undefined || chunk.type !== "chunk") throw new Error("the page bundle has no script");
  return `${chunk.code}\nwindow.NuvrelBench = NuvrelBench; return true;`;
}

interface Native {
  readonly firstMs: number;
  readonly laterMs: number[];
  readonly tagHex: string;
}

async function nativeArgon2(): Promise<Native> {
  const { stdout } = await run(required("NUVREL_NATIVE_ARGON2"), [
    password,
    Buffer.from(salt, "utf8").toString("hex"),
    "65536",
    "3",
    String(derivations),
  ]);
  const field = (name: string) => stdout.match(new RegExp(`${name}=(\\S+)`))?.[1] ?? "";
  return { firstMs: Number(field("first_ms")), laterMs: field("later_ms").split(",").map(Number), tagHex: field("tag") };
}

const median = (values: readonly number[]): number => {
  const sorted = [...values].sort((x, y) => x - y);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
};

/** Runs `NuvrelBench[name](options)` in the page and returns what it resolved with. */
async function inPage<T>(session: Session, name: "crypto" | "session", options: PageCryptoOptions | PageSessionOptions): Promise<T> {
  const outcome = (await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.NuvrelBench[arguments[0]](arguments[1]).then((value) => done({ value }), (error) => done({ thrown: String(error && error.message || error) }));`,
    [name, { ...options }],
  )) as { value?: T; thrown?: string };
  if (outcome.thrown !== undefined) throw new Error(`${name} in the page: ${outcome.thrown}`);
  return outcome.value as T;
}

/** Signs up, seeds `itemCount` own items through a Node session, and runs the session benchmark there. */
async function seedAndRunInNode(service: FixedService, email: string): Promise<{ seedMs: number; result: SessionBenchResult }> {
  const timed = timedDeriveKeys(deriveKeys);
  const session = createVaultSession({
    api: new ApiClient(service.origin, browserHttp()),
    store: new MemoryStore(),
    ...cryptoDeps(),
    deriveKeys: timed.deriveKeys,
    deviceName: () => "Nuvrel bench — Node",
    now: () => Date.now(),
    idleMs: 3_600_000,
  });
  await session.ready();
  expect((await submitSignUp(session, email, accountPassword, "en")).error).toBeUndefined();
  await service.confirm(email);
  expect((await session.signIn({ email, password: accountPassword, replaceDevice: false })).status.state).toBe("unlocked");
  const start = performance.now();
  let next = 0;
  const worker = async () => {
    while (next < itemCount) {
      const n = next++;
      const saved = await session.saveItem(
        null,
        { name: `Item ${n}`, kind: "login", username: `user${n}@example.test`, url: `https://site${n}.test`, password: "x".repeat(20) },
        0,
      );
      if (!saved.ok) throw new Error(`seeding failed: ${saved.error}`);
    }
  };
  await Promise.all(Array.from({ length: 16 }, worker));
  const seedMs = performance.now() - start;
  session.lock();
  return { seedMs, result: await runSessionBench(session, accountPassword, timed.derivedAt) };
}

const ms = (value: number) => `${Math.round(value)} ms`;
const ratio = (value: number) => value.toFixed(2);

function report(native: Native, page: CryptoBenchResult, node: SessionBenchResult, view: SessionBenchResult, seedMs: number): string {
  const nativeLater = median(native.laterMs);
  const sessionLine = (where: string, r: SessionBenchResult) =>
    `  ${where}: open-to-list ${ms(r.openToListMs)} (${ratio(r.openRatio)} of the goal; open ${ms(r.openMs)}, first list ${ms(r.firstListMs)}), ` +
    `re-list median ${ms(r.relistMedianMs)} (${ratio(r.relistRatio)} of the goal; bare openItem floor ${ms(r.referenceOpenMs)}), ${r.items} items`;
  return [
    `Argon2id at ${page.params.memoryKib} KiB, ${page.params.iterations} iterations, ${page.params.parallelism} lane; web view ${page.simd ? "SIMD" : "plain"} build; ` +
      `same tag as libsodium: ${page.tagHex === native.tagHex ? "yes" : `NO (web view ${page.tagHex}, libsodium ${native.tagHex})`}`,
    `  first derivation after start: web view ${ms(page.firstDerivationMs)}, native libsodium ${ms(native.firstMs)}, ratio ${ratio(page.firstDerivationMs / native.firstMs)} (goal 1.6 at most)`,
    `  later derivations, median of ${page.laterDerivationMs.length}: web view ${ms(page.warmDerivationMs)} [${page.laterDerivationMs.map(Math.round).join(", ")}], ` +
      `native libsodium ${ms(nativeLater)} [${native.laterMs.map(Math.round).join(", ")}], ratio ${ratio(page.warmDerivationMs / nativeLater)} (goal 1.6 at most)`,
    `  web view Argon2 warm-up ${ms(page.prepareMs)}; opening ${page.items} sealed items with openItem in the web view: ${ms(page.openItemsMs)}`,
    `Vault with ${view.items} own items at the reference service (goals: open-to-list under 1000 ms, re-list under 150 ms; seeded in ${ms(seedMs)})`,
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

it("measures the web view against its references", { timeout: 900_000 }, async () => {
  requireDisplay();
  const reportPath = required("NUVREL_BENCH_REPORT");
  const origin = builtServiceOrigin();
  const script = await pageScript(origin);
  const native = await nativeArgon2();

  service = await startServiceAt(origin);
  driver = await WebDriver.start(freshUserDirs());
  page = await driver.newSession(programPath());
  await driver.request("POST", `/session/${page.id}/timeouts`, { script: 600_000 });
  await page.executeAsync(
    "const done = arguments[0]; (function poll() { document.readyState === 'complete' ? done(true) : setTimeout(poll, 50); })();",
  );
  await page.execute(script);
  expect(await page.execute("return window.NuvrelBench.isHost();")).toBe(true);
  const crypto = await inPage<CryptoBenchResult>(page, "crypto", { password, salt, derivations, items: itemCount });

  const email = `bench-${Date.now()}@example.test`;
  const node = await seedAndRunInNode(service, email);
  const view = await inPage<SessionBenchResult>(page, "session", { origin, email, password: accountPassword });
  writeFileSync(reportPath, report(native, crypto, node.result, view, node.seedMs));
});
