// The screen benchmarks' side inside the program's own page, injected through WebDriver before the
// first sign-in and called as window.NuvrelScreens.*. It only watches the program's screens (when a
// press or keystroke arrived, when the rows it brought were painted, when the host bridge went
// quiet) and holds the vault list's minute timer so that the benchmark can make it tick at once:
// the sync and reload that follow are the program's own.
import { newItemId } from "../../../frontend/crypto/ids";
import { openItem, sealItem, type SealedItem } from "../../../frontend/crypto/items";
import type { DataKey } from "../../../frontend/crypto/keys";
import { testBuildCommands } from "../../../frontend/host-commands";
import { openConcurrently } from "../../../frontend/session/items";
import { hostPort } from "../../../frontend/session/host";
import { refreshIntervalMs } from "../../../frontend/ui/screens/vault/vault-data";

const rowSelector = ".item-row, .item-card";

type Tick = () => void;
const held = new Map<number, Tick>();
let nextHeldId = 1_000_000_000;

let installed = false;

/** Holds the vault list's refresh timer from here on. */
export function install(): boolean {
  if (installed) return true;
  installed = true;
  const realSetInterval = window.setInterval.bind(window);
  const realClearInterval = window.clearInterval.bind(window);
  const setIntervalHeld = (handler: TimerHandler, timeout?: number, ...args: unknown[]): number => {
    if (timeout === refreshIntervalMs && typeof handler === "function") {
      const id = nextHeldId++;
      held.set(id, () => {
        (handler as (...values: unknown[]) => void)(...args);
      });
      return id;
    }
    return realSetInterval(handler, timeout, ...args);
  };
  window.setInterval = setIntervalHeld as typeof window.setInterval;
  const clearIntervalHeld = (id?: number) => {
    if (id !== undefined && held.delete(id)) return;
    realClearInterval(id);
  };
  window.clearInterval = clearIntervalHeld as typeof window.clearInterval;
  return true;
}

const nextFrame = () =>
  new Promise<number>((resolve) => {
    requestAnimationFrame(resolve);
  });

/** The time just after the next frame was drawn: its animation-frame callback, then the first task after it. */
async function afterPaint(): Promise<number> {
  await nextFrame();
  return new Promise((resolve) => {
    setTimeout(() => {
      resolve(performance.now());
    }, 0);
  });
}

/** Resolves once `ready` holds, checked at once and after every change to the document. */
function whenDocument(ready: () => boolean, timeoutMs: number): Promise<boolean> {
  return new Promise((resolve) => {
    if (ready()) {
      resolve(true);
      return;
    }
    const observer = new MutationObserver(() => {
      if (!ready()) return;
      finish(true);
    });
    const timer = setTimeout(() => {
      finish(false);
    }, timeoutMs);
    function finish(found: boolean) {
      observer.disconnect();
      clearTimeout(timer);
      resolve(found);
    }
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

const rowsShown = () => document.querySelector(rowSelector) !== null;

const rowNamed = (name: string) => () =>
  [...document.querySelectorAll(".item-open")].some((button) => button.textContent === name);

export type Waited = "rows" | "list-change";

let armed: Promise<number | null> | undefined;
// When the signed-out layout (the unlock screen) left the document after the armed press: the session's
// unlock has answered and the shell has switched to the vault layout.
let leftSignedOutAt: number | null = null;
// After the armed press's rows were painted: when the count replaced "Loading…", the whole vault open
// and searchable.
let wholeAfterRows: number | null = null;
const countShown = () => /\d/.test(document.querySelector(".vault-count")?.textContent ?? "");

/**
 * Starts watching before the driver presses: the first `event` of the user's starts the clock, and
 * the figure is the time to the frame that painted the result (`rows`: list rows in the document;
 * `list-change`: any change in the vault tab outside its header, whose search field echoes the key).
 */
export function arm(event: "click" | "keydown", waited: Waited, timeoutMs: number): boolean {
  const started = new Promise<number>((resolve) => {
    document.addEventListener(
      event,
      () => {
        resolve(performance.now());
      },
      { capture: true, once: true },
    );
  });
  leftSignedOutAt = null;
  wholeAfterRows = null;
  armed = started.then(async (at) => {
    if (waited === "rows")
      void whenDocument(() => document.querySelector(".signed-out") === null, timeoutMs).then((left) => {
        if (left) leftSignedOutAt = performance.now() - at;
      });
    const found = waited === "rows" ? await whenDocument(rowsShown, timeoutMs) : await listChange(timeoutMs);
    if (!found) return null;
    const painted = await afterPaint();
    if (waited === "rows")
      void whenDocument(countShown, timeoutMs).then(async (whole) => {
        if (whole) wholeAfterRows = (await afterPaint()) - painted;
      });
    return painted - at;
  });
  return true;
}

function listChange(timeoutMs: number): Promise<boolean> {
  const tab = document.querySelector(".vault-tab");
  if (tab === null) return Promise.resolve(false);
  return new Promise((resolve) => {
    const observer = new MutationObserver((records) => {
      const header = tab.querySelector(".vault-header");
      if (records.every((record) => header?.contains(record.target) === true)) return;
      finish(true);
    });
    const timer = setTimeout(() => {
      finish(false);
    }, timeoutMs);
    function finish(changed: boolean) {
      observer.disconnect();
      clearTimeout(timer);
      resolve(changed);
    }
    observer.observe(tab, { childList: true, subtree: true, characterData: true, attributes: true });
  });
}

/** The armed figure in ms; null when the awaited change did not come. */
export async function measured(): Promise<number | null> {
  if (armed === undefined) throw new Error("nothing armed");
  const figure = await armed;
  armed = undefined;
  return figure;
}

/** For the last armed unlock: ms from the press until the unlock screen was gone; null if it stayed. */
export function unlockScreenLeftMs(): number | null {
  return leftSignedOutAt;
}

/** For the last armed unlock: ms from its rows painted until the whole vault was searchable; null if never. */
export async function wholeListAfterRowsMs(timeoutMs: number): Promise<number | null> {
  await whenDocument(countShown, timeoutMs);
  await afterPaint();
  return wholeAfterRows;
}

/** One tick of the vault list's refresh timer, now. */
export function tick(): boolean {
  if (held.size === 0) throw new Error("the vault list's refresh timer is not running");
  // A user turning the wheel now and then: hundreds of syncs outlast the idle lock's delay.
  window.dispatchEvent(new WheelEvent("wheel"));
  for (const run of held.values()) run();
  return true;
}

/** Makes the vault list's refresh timer tick and answers the ms until a row named `name` was painted. */
export async function refreshUntilRow(name: string, timeoutMs: number): Promise<number | null> {
  const start = performance.now();
  tick();
  return (await whenDocument(rowNamed(name), timeoutMs)) ? (await afterPaint()) - start : null;
}

/** Resolves after the next two frames were drawn: what a finished reload changed is on screen by then. */
export async function painted(): Promise<number> {
  await nextFrame();
  return afterPaint();
}

let frameProbe: { running: boolean; worst: number } | undefined;

/** Starts noting the longest interval between animation frames: how long the page's thread was held. */
export function startFrameProbe(): boolean {
  if (frameProbe !== undefined) frameProbe.running = false;
  const probe = { running: true, worst: 0 };
  frameProbe = probe;
  let last = performance.now();
  const onFrame = (now: number) => {
    if (!probe.running) return;
    probe.worst = Math.max(probe.worst, now - last);
    last = now;
    requestAnimationFrame(onFrame);
  };
  requestAnimationFrame(onFrame);
  return true;
}

/** Stops the frame probe and answers its longest interval in ms. */
export function stopFrameProbe(): number {
  if (frameProbe === undefined) throw new Error("no frame probe");
  frameProbe.running = false;
  return frameProbe.worst;
}

/**
 * The host's main-loop probe (test builds): the most its UI thread's timers ran late since the
 * previous call, in ms. The first call starts it.
 */
export async function hostLoopLateMs(): Promise<number> {
  const port = hostPort();
  if (port === undefined) throw new Error("not inside the host");
  const answer = JSON.parse(
    String(
      await port.postMessage(JSON.stringify({ kind: "command", name: testBuildCommands.mainLoopProbe, args: {} })),
    ),
  ) as { ok: boolean; value?: { maxLateMs: number }; error?: string };
  if (!answer.ok || answer.value === undefined) {
    throw new Error(`${testBuildCommands.mainLoopProbe}: ${String(answer.error)}`);
  }
  return answer.value.maxLateMs;
}

/** Intervals between `count` animation frames with nothing changing: what this display gives an idle page. */
export async function idleFrames(count: number): Promise<number[]> {
  const frames: number[] = [];
  let last = await nextFrame();
  for (let i = 0; i < count; i++) {
    const now = await nextFrame();
    frames.push(now - last);
    last = now;
  }
  return frames;
}

export interface ScrollFigures {
  /** Intervals between animation frames while scrolling, in ms. */
  readonly frames: number[];
  /** Frames drawn with no row at the middle of the view: rows that came too late. */
  readonly blank: number;
  readonly distance: number;
  /** Rows in the document at the end, of the list's total. */
  readonly lastRowShown: boolean;
}

function rowAtMiddle(): boolean {
  const hit = document.elementFromPoint(window.innerWidth / 2, window.innerHeight / 2);
  return hit?.closest(rowSelector) != null;
}

/** Scrolls the window from the top of the list to its bottom by `step` px per frame. */
export async function scrollThrough(step: number): Promise<ScrollFigures> {
  window.scrollTo(0, 0);
  for (let i = 0; i < 5; i++) await nextFrame();
  const frames: number[] = [];
  let blank = 0;
  let last = await nextFrame();
  const bottom = () => document.documentElement.scrollHeight - window.innerHeight - 1;
  while (window.scrollY < bottom()) {
    window.scrollBy(0, step);
    const now = await nextFrame();
    frames.push(now - last);
    last = now;
    if (!rowAtMiddle()) blank++;
  }
  for (let i = 0; i < 3; i++) await nextFrame();
  const rows = document.querySelectorAll(rowSelector);
  const total = Number(document.querySelector("table[aria-rowcount]")?.getAttribute("aria-rowcount") ?? "0") - 1;
  const lastIndex = Number(rows[rows.length - 1]?.getAttribute("data-index") ?? "-1");
  const distance = window.scrollY;
  window.scrollTo(0, 0);
  await afterPaint();
  return { frames, blank, distance, lastRowShown: total <= 0 || lastIndex === total - 1 };
}

/** Items shaped as the benchmark's seeded logins, sealed under a throwaway key. */
async function sealedLogins(count: number): Promise<{ key: DataKey; sealed: SealedItem[] }> {
  const key = (await crypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, false, [
    "encrypt",
    "decrypt",
  ])) as DataKey;
  const sealed: SealedItem[] = [];
  for (let n = 0; n < count; n++)
    sealed.push(
      await sealItem(key, newItemId(), {
        name: `Item ${String(n)}`,
        kind: "login",
        username: `user${String(n)}@example.test`,
        url: `https://site${String(n)}.test`,
        password: "x".repeat(20),
      }),
    );
  return { key, sealed };
}

export interface OpenLoopFigures {
  /** One `openItem` after another. */
  readonly plainMs: number;
  /** In the session's 32 lanes. */
  readonly lanesMs: number;
}

/** The floor of any list: opening `count` sealed logins with nothing around it, in this web view. */
export async function openItemLoop(count: number): Promise<OpenLoopFigures> {
  const { key, sealed } = await sealedLogins(count);
  let start = performance.now();
  for (const item of sealed) await openItem(key, item);
  const plainMs = performance.now() - start;
  start = performance.now();
  await openConcurrently(sealed, (item) => openItem(key, item));
  return { plainMs, lanesMs: performance.now() - start };
}

/** What the page shows and holds, for a benchmark's error message. */
export function describe(): string {
  const names = [...document.querySelectorAll(".item-open")].slice(0, 3).map((b) => b.textContent);
  const search = document.querySelector<HTMLInputElement>(".vault-tab input[type=search]")?.value;
  return `timers held ${String(held.size)}, search "${String(search)}", first rows ${JSON.stringify(names)}`;
}
