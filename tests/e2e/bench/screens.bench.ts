// Benchmarks through the real program's screens, driven as a user drives them with WebKitWebDriver:
// unlock to the vault list painted with 10 and with 10,000 items, a keystroke in the search field,
// a reload after an item saved elsewhere, scrolling the whole list, and the program's memory with the
// list shown and over forced syncs. Each figure sits beside a reference measured in the same run
// (native Argon2id, the plain openItem loop in the same web view, the plain WebKitGTK window's
// memory). Run by scripts/bench (never by the tests); asserts nothing about time and writes its
// figures to NUVREL_BENCH_REPORT.
import { statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, expect, it } from "vitest";
import { ApiClient } from "../../../frontend/api/client";
import { browserHttp } from "../../../frontend/api/http";
import type { VaultSession } from "../../../frontend/session";
import { MemoryStore } from "../../../frontend/test-support/test-service";
import { stringsFor } from "../../../frontend/ui/text";
import { nodeSession, seedItems, signUpConfirmed } from "../support/accounts";
import { clearKeyring, freshUserDirs, programPath, requireDisplay } from "../support/program";
import { sleep, waitFor } from "../support/wait";
import { builtServiceOrigin, pageScript } from "../support/page-bundle";
import { programPage } from "../support/program-page";
import { startServiceAt, type FixedService } from "../support/service-at";
import { WebDriver, type Session } from "../support/webdriver";
import {
  list,
  median,
  mib,
  ms,
  nativeArgon2,
  programPssKib,
  ratio,
  referencePssKib,
  required,
  type Native,
} from "./figures";
import { keepassxcOpenAndList } from "./keepassxc";
import type { OpenLoopFigures, ScrollFigures, Waited } from "./screens-page";

const bigCount = Number(process.env.NUVREL_BENCH_ITEMS ?? "10000");
const smallCount = 10;
const unlocks = 3;
const reloads = 3;
const syncCycles = Number(process.env.NUVREL_BENCH_SYNC_CYCLES ?? "200");
const password = "correct horse battery staple";
// The keys typed into the search field, one figure each; every one changes the rows shown.
const keystrokes = ["7", "3", "5", "\uE003", "\uE003", "\uE003", "4", "2", "1", "\uE003", "\uE003", "\uE003"];
// A fast fling: about two dozen new rows every frame.
const scrollStep = 1600;
const s = stringsFor("ar", "linux");

interface Account {
  readonly email: string;
  readonly items: number;
  readonly session: VaultSession;
}

// Where the run is, on the log that scripts/bench shows when a run fails or overruns.
const begun = performance.now();
const stage = (what: string) => {
  process.stderr.write(`screens bench: ${what} at ${String(Math.round((performance.now() - begun) / 1000))} s\n`);
};

let service: FixedService | undefined;
let driver: WebDriver | undefined;
let page: Session | undefined;

/** Ends the driven program and its driver, and empties the keyring its sign-in wrote to. */
async function endProgram(driven: WebDriver | undefined): Promise<void> {
  await page?.close().catch(() => undefined);
  page = undefined;
  await driven?.endProgram().catch(() => undefined);
  driven?.stop();
  await clearKeyring();
}

afterAll(async () => {
  await endProgram(driver);
  await service?.stop();
});

function program(): Session {
  if (page === undefined) throw new Error("the program is not running");
  return page;
}

/** Runs `NuvrelScreens[name](...args)` in the page and returns what it resolved with. */
async function inPage<T>(name: string, ...args: (string | number)[]): Promise<T> {
  const outcome = (await program().executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.resolve().then(() => window.NuvrelScreens[arguments[0]](...arguments[1]))
       .then((value) => done({ value: value === undefined ? null : value }), (error) => done({ thrown: String(error && error.message || error) }));`,
    [name, args],
  )) as { value?: T; thrown?: string };
  if (outcome.thrown !== undefined) throw new Error(`${name} in the page: ${outcome.thrown}`);
  return outcome.value as T;
}

const user = () => programPage(program(), 120_000);
const press = (text: string) => user().press(text);
const type = (label: string, text: string) => user().type(label, text);

/** Presses after arming the page's clock, and answers the figure it measured. */
async function timedPress(element: string, keys: string | null, waited: Waited, timeoutMs: number) {
  await inPage("arm", keys === null ? "click" : "keydown", waited, timeoutMs);
  if (keys === null) await program().click(element);
  else await program().type(element, keys);
  return inPage<number | null>("measured");
}

async function seededAccount(items: number): Promise<Account> {
  if (service === undefined) throw new Error("no service");
  const email = `screens-${String(items)}-${String(Date.now())}@example.test`;
  const session = nodeSession({
    api: new ApiClient(service.origin, browserHttp()),
    store: new MemoryStore(),
    deviceName: () => "Nuvrel bench — Node",
    idleMs: 3_600_000,
  });
  await signUpConfirmed(session, service, email, password);
  expect((await session.signIn({ email, password, replaceDevice: false })).status.state).toBe("unlocked");
  await seedItems(session, items);
  return { email, items, session };
}

async function untilSignedOutScreen(): Promise<void> {
  await program().executeAsync(
    "const done = arguments[0]; (function poll() { document.querySelector('.signed-out') ? done(true) : setTimeout(poll, 50); })();",
  );
}

async function signIn(account: Account, firstOnThisComputer: boolean): Promise<void> {
  await type(s.email, account.email);
  await type(s.master, password);
  await press(s.signIn);
  // The first unlock on this computer opens the short guide.
  if (firstOnThisComputer) await press(s.onboarding.skip);
  await waitFor(
    "the list",
    async () =>
      ((await program().execute("return document.querySelectorAll('.item-row, .item-card').length;")) as number) > 0 ||
      undefined,
    120_000,
  );
}

interface Unlocks {
  /** Press to the list painted. */
  readonly painted: number[];
  /** Press to the unlock screen gone: the session's unlock, before the vault layout draws anything. */
  readonly session: number[];
  /** From the rows painted until the whole vault was searchable (the count shown). */
  readonly whole: number[];
}

/** Locks and unlocks with the master password `unlocks` times. */
async function timedUnlocks(): Promise<Unlocks> {
  const figures: number[] = [];
  const session: number[] = [];
  const whole: number[] = [];
  for (let i = 0; i < unlocks; i++) {
    await press(s.lockNow);
    await type(s.master, password);
    const button = await user().control("button", s.unlock);
    const figure = await timedPress(button, null, "rows", 120_000);
    if (figure === null) throw new Error("the list did not appear after unlock");
    figures.push(figure);
    session.push((await inPage<number | null>("unlockScreenLeftMs")) ?? Number.NaN);
    whole.push((await inPage<number | null>("wholeListAfterRowsMs", 120_000)) ?? Number.NaN);
    // The unlock's offline copy and folder loads finish before the next lock.
    await new Promise((resolve) => setTimeout(resolve, 2_000));
  }
  return { painted: figures, session, whole };
}

/**
 * What a user meets: the program started with nothing before it, one sign-in to `account`, the list
 * shown. Its PSS `quickSettleMs` and `settledMs` after the list appeared; the program is ended after.
 */
async function freshOpenPssKib(account: Account): Promise<[number, number]> {
  const fresh = await WebDriver.start(freshUserDirs());
  try {
    page = await fresh.newSession(programPath());
    await untilSignedOutScreen();
    await signIn(account, true);
    return await settlingPssKib(fresh);
  } finally {
    // With the keyring emptied, the next start is signed out again.
    await endProgram(fresh);
  }
}

interface Cycles {
  /** Ms of each cycle that completed, from the tick to the edited row painted. */
  readonly ms: number[];
  /** Cycles whose edit did not reach the list (or, on a probed cycle, the copy) within 20 s. */
  readonly failed: number;
  /** Cycles run, probed or not. */
  readonly run: number;
  readonly copyBytes: number;
  /** Cycles with nothing changed that still rewrote the copy. */
  readonly idleWrites: number;
  readonly idleCycles: number;
  /** Per probed cycle, the longest interval between the page's frames, in ms. */
  readonly pageHeldMs: number[];
  /** Per probed cycle, how late the host's UI thread ran its probe's timer at worst, in ms. */
  readonly hostHeldMs: number[];
}

// One cycle in this many (and the first) also waits for the offline copy to be written and reads how
// long the page's and the host's threads were held; the others end when the edited row is painted,
// so two hundred syncs that each really exchange with the service fit the benchmark's time.
const probeEvery = 10;

/**
 * Forced syncs by the vault list's own timer, one after another, each bringing one item edited by
 * another device (the session in Node). A cycle is over when the edited row is painted; a probed
 * cycle also when the copy has been rewritten (the host writes it a short while after, off the
 * window's thread). Then a few cycles with nothing changed, which must leave the copy's file alone.
 */
async function refreshCycles(account: Account, copyFile: string, count: number): Promise<Cycles> {
  const stamp = () => statSync(copyFile, { bigint: true, throwIfNoEntry: false })?.mtimeNs ?? -1n;
  const created = await account.session.saveItem(null, { name: "Edited elsewhere", kind: "login" }, 0);
  if (!created.ok) throw new Error(`saving elsewhere failed: ${created.error}`);
  // Each save raises the item's version by one, from 1.
  const edit = (n: number) =>
    account.session.saveItem(created.id, { name: `Edited elsewhere ${String(n)}`, kind: "login" }, n + 1);
  const times: number[] = [];
  const pageHeldMs: number[] = [];
  const hostHeldMs: number[] = [];
  let failed = 0;
  let inARow = 0;
  let run = 0;
  for (let i = 0; i < count; i++) {
    const probed = i % probeEvery === 0;
    const saved = await edit(i);
    if (!saved.ok) throw new Error(`editing elsewhere failed: ${saved.error}`);
    run++;
    if (probed) {
      // The copy's last write of the unprobed cycles before lands first, outside this cycle's figures.
      await sleep(1_000);
      await inPage<number>("hostLoopLateMs");
      await inPage("startFrameProbe");
    }
    const before = stamp();
    const figure = await inPage<number | null>("refreshUntilRow", `Edited elsewhere ${String(i)}`, 20_000);
    const written =
      !probed ||
      (await waitFor("the copy", async () => (stamp() !== before ? true : undefined), 20_000).catch(() => false));
    const ok = figure !== null && written;
    if (probed) {
      const pageHeld = await inPage<number>("stopFrameProbe");
      const hostHeld = await inPage<number>("hostLoopLateMs");
      if (ok) {
        pageHeldMs.push(pageHeld);
        hostHeldMs.push(hostHeld);
      }
    }
    if (ok) times.push(figure);
    else failed++;
    inARow = ok ? 0 : inARow + 1;
    // Three in a row: the syncs are failing, not slow; what ran is reported.
    if (inARow === 3) break;
  }
  await sleep(3_000);
  const idleCycles = 3;
  let idleWrites = 0;
  for (let i = 0; i < idleCycles; i++) {
    const before = stamp();
    await inPage("tick");
    await sleep(3_000);
    await inPage("painted");
    if (stamp() !== before) idleWrites++;
  }
  return {
    ms: times,
    failed,
    run,
    copyBytes: statSync(copyFile, { throwIfNoEntry: false })?.size ?? 0,
    idleWrites,
    idleCycles,
    pageHeldMs,
    hostHeldMs,
  };
}

// Memory is read once the web process has collected the garbage of what just ran: its collector
// and allocator give pages back over tens of seconds, and a reading 5 s after is kept beside.
const quickSettleMs = 5_000;
const settledMs = 30_000;

/** The driven program's PSS read `quickSettleMs` and `settledMs` after now. */
async function settlingPssKib(driven: WebDriver): Promise<[number, number]> {
  const pid = await driven.programPid();
  await sleep(quickSettleMs);
  const quick = programPssKib(pid);
  await sleep(settledMs - quickSettleMs);
  return [quick, programPssKib(pid)];
}

interface Figures {
  readonly native: Native;
  readonly loops: Record<"small" | "big", OpenLoopFigures>;
  readonly unlock: Record<"small" | "big", Unlocks>;
  readonly idle: number[];
  readonly keys: (number | null)[];
  readonly scroll: ScrollFigures;
  readonly reload: number[];
  readonly freshKib: number;
  readonly freshQuickKib: number;
  readonly openKib: number;
  readonly openQuickKib: number;
  readonly beforeSyncKib: number;
  readonly afterSyncQuickKib: number;
  readonly afterSyncKib: number;
  readonly cycles: Cycles;
  /** `keepassxc-cli ls` over as many entries; null without the peer. */
  readonly keepassxc: number[] | null;
}

/** The 95th percentile of `values`. */
const p95 = (values: readonly number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)] ?? Number.NaN;
};

function report(f: Figures): string {
  const argon2 = median(f.native.laterMs);
  const reference = referencePssKib();
  const unlockLine = (label: "small" | "big", items: number) => {
    const figure = median(f.unlock[label].painted);
    const session = median(f.unlock[label].session);
    const loop = f.loops[label].plainMs;
    return (
      `  ${String(items)} items: ${ms(figure)} ${list(f.unlock[label].painted)}; native Argon2id ${ms(argon2)}, ` +
      `plain openItem loop ${ms(loop)} (32 lanes ${ms(f.loops[label].lanesMs)}); ` +
      `the rest of the path ${ms(figure - argon2 - loop)} ` +
      `(the session's unlock ended ${ms(session)} after the press, the vault layout took ${ms(figure - session)} more)`
    );
  };
  const loop = f.loops.big.plainMs;
  const big = median(f.unlock.big.painted);
  const keys = f.keys.filter((figure): figure is number => figure !== null);
  const worstKey = Math.max(...keys);
  const reload = median(f.reload);
  const frames = f.scroll.frames;
  const late = frames.filter((frame) => frame > 16.7).length;
  const growth = (f.afterSyncKib / f.beforeSyncKib - 1) * 100;
  const cycles = f.cycles;
  const idleFrame = median(f.idle);
  const whole = median(f.unlock.big.whole);
  const peer = f.keepassxc === null ? null : median(f.keepassxc);
  const ratioOnly = (kib: number) => (reference === null ? "" : `, ratio ${ratio(kib / reference)}`);
  const openMemory = (what: string, settledKib: number, quickKib: number) =>
    `    ${String(bigCount)} items ${what}, list on screen, ${String(settledMs / 1000)} s after: ${mib(settledKib)}` +
    (reference === null
      ? ""
      : `, plain GTK + WebKitGTK window ${mib(reference)}, ratio ${ratio(settledKib / reference)} (goal 0.9 at most)`) +
    `; ${String(quickSettleMs / 1000)} s after: ${mib(quickKib)}${ratioOnly(quickKib)}`;
  return [
    `The real program's screens (WebKitWebDriver presses; times from the page, up to the frame after the result is painted)`,
    `  unlock with the master password, press to the vault list painted, median of ${String(unlocks)}:`,
    unlockLine("small", smallCount),
    unlockLine("big", bigCount),
    `  with ${String(bigCount)} items, against the plain openItem loop over as many items (${ms(loop)}, same web view, same run):`,
    `    unlock to list painted ${ms(big)}, ratio ${ratio(big / loop)}`,
    `    a keystroke in search to the filtered list painted, ${String(keys.length)} keys: median ${ms(median(keys))}, ` +
      `worst ${ms(worstKey)} ${list(keys)} (goal 16 ms), ratio ${ratio(median(keys) / loop)}` +
      (keys.length < f.keys.length ? `; ${String(f.keys.length - keys.length)} keys changed nothing shown` : ""),
    `    reload after one item saved by another device (the list's forced sync, then the reload, to the new row painted), ` +
      `median of ${String(f.reload.length)}: ${ms(reload)} ${list(f.reload)}, ${((reload / big) * 100).toFixed(1)} % of the full open ` +
      `(goal under 5 %), ratio ${ratio(reload / loop)}`,
    `    scrolling from top to bottom (${String(scrollStep)} px a frame, ${String(Math.round(f.scroll.distance))} px): ${String(frames.length)} frames, ` +
      `worst ${ms(Math.max(...frames))}, median ${ms(median(frames))}, over 16.7 ms: ${String(late)} (goal none), ` +
      `frames with no row in the middle of the view: ${String(f.scroll.blank)}; ` +
      `the same list standing still: median frame ${ms(median(f.idle))}, worst ${ms(Math.max(...f.idle))}` +
      (f.scroll.lastRowShown ? "" : "; the last row was NOT reached"),
    `  goals, each a ratio to its reference in this run (at most 1.00 meets it):`,
    `    unlock press to the first screen painted, ${String(bigCount)} items: ${ms(big)} against native Argon2id + 350 ms ` +
      `(${ms(argon2 + 350)}): ${ratio(big / (argon2 + 350))}` +
      (peer === null
        ? "; keepassxc-cli is not installed, no peer figure"
        : `; against 0.4 × KeePassXC's keepassxc-cli open-and-list of the same ${String(bigCount)} entries ` +
          `(median ${ms(peer)} ${list(f.keepassxc ?? [])}): ${ratio(big / (0.4 * peer))}`),
    `    whole vault searchable after the list shows: ${ms(whole)} ${list(f.unlock.big.whole)} against 1000 ms: ${ratio(whole / 1000)}`,
    `    keystroke to filtered list painted: median ${ms(median(keys))} against 2 idle frames (${ms(2 * idleFrame)}): ` +
      `${ratio(median(keys) / (2 * idleFrame))}; worst ${ms(worstKey)} against 4 idle frames: ${ratio(worstKey / (4 * idleFrame))}`,
    `    scrolling, 95th percentile frame ${ms(p95(frames))} against 2 idle frames: ${ratio(p95(frames) / (2 * idleFrame))}`,
    `    reload after one change elsewhere against 5 % of the full open: ${ratio(reload / (0.05 * big))}`,
    `    the window's threads held during a sync cycle (from the tick to the copy written), worst of ${String(cycles.pageHeldMs.length)} probed cycles ` +
      `against 50 ms: the page's longest frame interval ${ms(Math.max(...cycles.pageHeldMs))} ` +
      `(median cycle ${ms(median(cycles.pageHeldMs))}): ${ratio(Math.max(...cycles.pageHeldMs) / 50)}; ` +
      `the host's main loop late at most ${ms(Math.max(...cycles.hostHeldMs))} ` +
      `(median cycle ${ms(median(cycles.hostHeldMs))}): ${ratio(Math.max(...cycles.hostHeldMs) / 50)}`,
    `    sync cycles with nothing changed that wrote the copy: ${String(cycles.idleWrites)} of ${String(cycles.idleCycles)} (goal none)`,
    `    memory growth over ${String(cycles.run)} forced syncs against 2 %: ${ratio(growth / 2)}` +
      (reference === null
        ? ""
        : `; memory with ${String(bigCount)} items against the plain window: ${ratio(f.openKib / reference)}`),
    `  memory (PSS of the program and its web and network processes):`,
    openMemory("in the program started afresh and signed in once", f.freshKib, f.freshQuickKib),
    openMemory(
      `unlocked after the timed unlocks above (and the ${String(smallCount)}-item account before them)`,
      f.openKib,
      f.openQuickKib,
    ),
    `    ${String(cycles.run)} forced sync cycles of the list's own timer (each to the reload painted, one in ${String(probeEvery)} also to the offline copy rewritten) ` +
      `with the vault listed, each figure ${String(settledMs / 1000)} s after: ${mib(f.beforeSyncKib)} before, ${mib(f.afterSyncKib)} after, ` +
      `growth ${growth.toFixed(1)} % (goal 2 % at most; ${String(quickSettleMs / 1000)} s after the last cycle ${mib(f.afterSyncQuickKib)}); ` +
      `a cycle (tick to the edited row painted) took median ${ms(median(cycles.ms))}, the copy is ${mib(cycles.copyBytes / 1024)}` +
      (cycles.failed > 0
        ? `; ${String(cycles.failed)} cycles did not reach the list or the copy (the sync failed)`
        : ""),
    "",
  ].join("\n");
}

// Everything but the sync cycles takes up to 15 minutes on a loaded two-core machine; a cycle with ten
// thousand items (the other device's save, the sync, the reload painted) takes up to a few seconds.
const timeoutMs = 900_000 + syncCycles * 8_000;

it("measures the program's screens against their references", { timeout: timeoutMs }, async () => {
  requireDisplay();
  const reportPath = required("NUVREL_BENCH_REPORT");
  const origin = builtServiceOrigin();
  const script = await pageScript(resolve(import.meta.dirname, "screens-page.ts"), "NuvrelScreens", origin);
  service = await startServiceAt(origin);
  await clearKeyring();
  stage("seeding the accounts");
  const small = await seededAccount(smallCount);
  const big = await seededAccount(bigCount);
  // Seeding leaves the service's database busy for a moment; nothing is timed in that wake.
  await new Promise((resolve) => setTimeout(resolve, 3_000));
  stage("the references");
  const native = await nativeArgon2("benchmark password", "nuvrel-kat-salt1", 5);
  const keepassxc = keepassxcOpenAndList(bigCount, 3);
  stage("the fresh start's memory");
  const [freshQuickKib, freshKib] = await freshOpenPssKib(big);

  const dirs = freshUserDirs();
  const copyFile = join(dirs["XDG_DATA_HOME"] ?? "", "com.nuvrel.desktop", "vault-cache.json");
  driver = await WebDriver.start(dirs);
  page = await driver.newSession(programPath());
  await driver.request("POST", `/session/${page.id}/timeouts`, { script: 600_000 });
  await untilSignedOutScreen();
  expect(await page.execute(script)).toBe(true);
  expect(await inPage("install")).toBe(true);

  stage("the small account's unlocks");
  await signIn(small, true);
  const smallUnlocks = await timedUnlocks();
  const smallLoop = await inPage<OpenLoopFigures>("openItemLoop", smallCount);
  await press(s.lockNow);
  await press(s.signOut);
  stage("the big account's unlocks");
  await signIn(big, false);
  const bigUnlocks = await timedUnlocks();
  stage("the memory with the list shown");
  const [openQuickKib, openKib] = await settlingPssKib(driver);
  // The syncs come first, from the settled figure: scrolling leaves garbage behind that the web
  // process collects when it pleases, which would hide or fake any growth.
  stage("the sync cycles");
  const cycles = await refreshCycles(big, copyFile, syncCycles);
  stage("the memory after the syncs");
  const [afterSyncQuickKib, afterSyncKib] = await settlingPssKib(driver);
  const bigLoop = await inPage<OpenLoopFigures>("openItemLoop", bigCount);

  stage("keystrokes and scrolling");
  const search = await user().control("field", s.searchLabel);
  const keys: (number | null)[] = [];
  for (const key of keystrokes) {
    keys.push(await timedPress(search, key, "list-change", 1_000));
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  const idle = await inPage<number[]>("idleFrames", 120);
  const scroll = await inPage<ScrollFigures>("scrollThrough", scrollStep);

  stage("reloads");
  const reload: number[] = [];
  for (let i = 0; i < reloads; i++) {
    const name = `Synced item ${String(i)}`;
    const saved = await big.session.saveItem(null, { name, kind: "login", username: "elsewhere@example.test" }, 0);
    if (!saved.ok) throw new Error(`saving elsewhere failed: ${saved.error}`);
    const figure = await inPage<number | null>("refreshUntilRow", name, 60_000);
    if (figure === null)
      throw new Error(`the item saved elsewhere did not appear: ${await inPage<string>("describe")}`);
    reload.push(figure);
    await new Promise((resolve) => setTimeout(resolve, 1_000));
  }

  stage("done");
  writeFileSync(
    reportPath,
    report({
      native,
      loops: { small: smallLoop, big: bigLoop },
      unlock: { small: smallUnlocks, big: bigUnlocks },
      keys,
      idle,
      scroll,
      reload,
      freshKib,
      freshQuickKib,
      openKib,
      openQuickKib,
      beforeSyncKib: openKib,
      afterSyncKib,
      afterSyncQuickKib,
      cycles,
      keepassxc,
    }),
  );
});
