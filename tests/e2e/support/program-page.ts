// The real program's page used as a user uses it: controls found by what they say, then clicked and typed into
// through WebDriver, so the clicks land where the pointer is and each key goes through the web view's own input.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { waitFor } from "./wait";
import { elementKey, type Session } from "./webdriver";

const run = promisify(execFile);

/**
 * Finds a shown control: an enabled button or link by its text or label, or the field a label (or its own
 * aria-label) names; `card` narrows the search to the section with that heading.
 */
const finder = `
  const [kind, text, card] = arguments;
  const shown = (element) => element.getClientRects().length > 0;
  let root = document;
  if (card !== null) {
    const title = [...document.querySelectorAll("section > h2")].find((h) => h.textContent.trim() === card);
    if (title === undefined) return null;
    root = title.parentElement;
  }
  if (kind === "button")
    return [...root.querySelectorAll("button, a")].find(
      (b) => shown(b) && !b.disabled && (b.textContent.trim() === text || b.getAttribute("aria-label") === text),
    ) ?? null;
  const label = [...root.querySelectorAll("label")].find((l) => shown(l) && l.textContent.trim() === text);
  if (label?.control) return label.control;
  return [...root.querySelectorAll("input, textarea")].find((f) => shown(f) && f.getAttribute("aria-label") === text) ?? null;`;

/**
 * True once the control is at rest where the pointer can reach it: the same place over two frames (a side panel
 * may still be sliding in) and on top at its centre. A control out of view is scrolled to first.
 */
const atRest = `
  const [control, done] = [arguments[0], arguments[arguments.length - 1]];
  const before = control.getBoundingClientRect();
  if (before.bottom <= 0 || before.top >= innerHeight || before.right <= 0 || before.left >= innerWidth) {
    control.scrollIntoView({ block: "center", inline: "center" });
    done(false);
    return;
  }
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const after = control.getBoundingClientRect();
    const hit = document.elementFromPoint(after.left + after.width / 2, after.top + after.height / 2);
    done(after.left === before.left && after.top === before.top && hit !== null && (hit === control || control.contains(hit)));
  }));`;

export interface ProgramPage {
  /** Waits for the control and answers the driver's reference to it. */
  readonly control: (kind: "button" | "field", text: string, card?: string | null) => Promise<string>;
  readonly press: (text: string, card?: string | null) => Promise<void>;
  /** Empties the field, then types `text` into it key by key. */
  readonly type: (label: string, text: string, card?: string | null) => Promise<void>;
  /** Waits until the page's visible text holds `text`. */
  readonly shows: (text: string, timeoutMs?: number) => Promise<void>;
}

export function programPage(page: Session, timeoutMs = 60_000): ProgramPage {
  const control = (kind: "button" | "field", text: string, card: string | null = null) =>
    waitFor(
      `${kind} "${text}" at rest`,
      async () => {
        const found = await page.element(finder, [kind, text, card]);
        if (found === null) return undefined;
        return (await page.executeAsync(atRest, [{ [elementKey]: found }])) === true ? found : undefined;
      },
      timeoutMs,
    );
  return {
    control,
    press: async (text, card = null) => page.click(await control("button", text, card)),
    type: async (label, text, card = null) => {
      const field = await control("field", label, card);
      await page.clear(field);
      await page.type(field, text);
    },
    shows: async (text, wait = timeoutMs) => {
      await waitFor(
        `the text "${text}"`,
        async () => ((await page.execute("return document.body.innerText;")) as string).includes(text) || undefined,
        wait,
      );
    },
  };
}

/** What `xclip -o` prints for the X clipboard, or "" when nobody offers it in that form. */
function readClipboard(...target: string[]): Promise<string> {
  return run("xclip", ["-selection", "clipboard", ...target, "-o"], { encoding: "utf8" }).then(
    ({ stdout }) => stdout,
    () => "",
  );
}

/** The X clipboard's text. */
export const clipboardText = (): Promise<string> => readClipboard();

/** Waits until the X clipboard holds no text: the host cleared it, or nobody owns it any more. */
export async function clipboardCleared(timeoutMs = 20_000): Promise<void> {
  await waitFor(
    "the clipboard to be cleared",
    async () => ((await clipboardText()) === "" ? true : undefined),
    timeoutMs,
  );
}

/** One form of the X clipboard's content. */
export const clipboardAs = (target: string): Promise<string> => readClipboard("-t", target);

/** The forms the X clipboard's owner offers its content in; none when nobody owns it. */
export async function clipboardTargets(): Promise<string[]> {
  return (await clipboardAs("TARGETS")).split("\n").filter((line) => line !== "");
}

/**
 * A test program's environment that shortens the wait before a copied secret is cleared, for tests of
 * what follows the clear; the host bridge's test keeps the full 30 s.
 */
export const shortClipboardClear = { NUVREL_TEST_CLIPBOARD_CLEAR_MS: "8000" };

/** The form clipboard managers read to keep a copied secret out of their history. */
export const passwordManagerHint = "x-kde-passwordManagerHint";
