// Copying a secret. Inside the host the host writes the clipboard (out of the clipboard history)
// and clears it; in a plain browser the page does both itself, as well as a page can.
import type { Host } from "./host";

export const clipboardClearMs = 30_000;

export interface PageClipboard {
  writeText(text: string): Promise<void>;
  readText(): Promise<string>;
}

export interface ClipboardDeps {
  readonly host?: Pick<Host, "clipboardCopy">;
  readonly clipboard?: PageClipboard;
  readonly setTimer?: (run: () => void, ms: number) => unknown;
}

/** Rejects when the text could not be copied; the clearing itself reports nothing. */
export async function copyToClipboard(text: string, deps: ClipboardDeps): Promise<void> {
  if (deps.host !== undefined) {
    const copied = await deps.host.clipboardCopy(text);
    if (!copied.ok) throw new Error(copied.error);
    return;
  }
  const clipboard = deps.clipboard;
  if (clipboard === undefined) throw new Error("no clipboard");
  await clipboard.writeText(text);
  if (text === "") return;
  const setTimer = deps.setTimer ?? ((run, ms) => setTimeout(run, ms));
  setTimer(() => void clearIfUnchanged(clipboard, text), clipboardClearMs);
}

/** Clears only our own text: anything the user copied since stays. Unreadable means unknown, so left alone. */
async function clearIfUnchanged(clipboard: PageClipboard, text: string): Promise<void> {
  try {
    if ((await clipboard.readText()) === text) await clipboard.writeText("");
  } catch {
    // Reading was not permitted.
  }
}

export function browserClipboard(): PageClipboard | undefined {
  return typeof navigator === "undefined" ? undefined : navigator.clipboard;
}

/** Where a copy goes: the host's clipboard command inside the host, the page's clipboard outside it. */
export function clipboardDeps(host: Pick<Host, "clipboardCopy"> | null): ClipboardDeps {
  if (host !== null) return { host };
  const clipboard = browserClipboard();
  return clipboard === undefined ? {} : { clipboard };
}

/** What every Copy button calls; rejects when the text could not be copied. */
export function copyText(text: string, host: Pick<Host, "clipboardCopy"> | null): Promise<void> {
  return copyToClipboard(text, clipboardDeps(host));
}
