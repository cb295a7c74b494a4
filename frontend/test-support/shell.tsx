// The whole shell rendered in jsdom over a scripted session and a fake host: the screens as a user meets them,
// without a browser.
import { render } from "@testing-library/react";
import type { VaultSession } from "../session";
import { Shell, type ShellDeps } from "../ui/shell/Shell";
import { FakeHost } from "./host-fake";

/** Local settings of someone who has been through the guide; a test adds its own beside them. */
export const pastGuide: Readonly<Record<string, string>> = { "nuvrel.onboarded": "1" };

export interface ShellOptions extends Partial<Omit<ShellDeps, "createSession" | "host" | "storage">> {
  readonly host?: FakeHost;
  /** The page's local storage at the start; the guide shows when it lacks `nuvrel.onboarded`. */
  readonly stored?: Readonly<Record<string, string>>;
}

export function renderShell(session: VaultSession, options: ShellOptions = {}) {
  const { host = new FakeHost(), stored = pastGuide, ...rest } = options;
  const values = new Map(Object.entries(stored));
  const deps: ShellDeps = {
    createSession: () => session,
    host,
    storage: {
      getItem: (key) => values.get(key) ?? null,
      setItem: (key, value) => {
        values.set(key, value);
      },
    },
    systemLanguage: () => "en-US",
    colorScheme: null,
    eventTarget: window,
    now: () => Date.now(),
    platform: "linux",
    ...rest,
  };
  const view = render(<Shell deps={deps} />);
  return { view, deps, host, values };
}
