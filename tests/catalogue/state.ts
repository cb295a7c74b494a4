// One catalogue entry: a screen in one state, as the scripted session and the shell's starting point make it.
import type { Host } from "../../frontend/session";
import type { Script } from "../../frontend/test-support/scripted-session";
import type { ShellDeps } from "../../frontend/ui/shell/Shell";

export interface CatalogueState {
  /** File names are `<screen>-<state>.<lang>.<theme>.<width>.png`. */
  readonly screen: string;
  readonly state: string;
  readonly script: Script;
  /** The first-run guide is finished unless this says false. */
  readonly onboarded?: boolean;
  readonly initial?: ShellDeps["initial"];
  /** A control to give the keyboard focus once the state is drawn (CSS selector), to show the focus ring. */
  readonly focus?: string;
  /** Further local-storage entries (display settings come from the catalogue run). */
  readonly storage?: Readonly<Record<string, string>>;
  /** Input played into the rendered page before the picture: reaches states that only typing shows. */
  readonly play?: (root: HTMLElement) => Promise<void>;
  /** A scripted host for states that show host answers (updates, the platform authenticator). */
  readonly host?: Host;
  /** Runs in the page after the first render (clicks, typing, scrolling); the picture waits for it. */
  readonly prepare?: () => Promise<void>;
  /** Steps taken in the page after the first render, before the picture (open an item, type a search). */
  readonly act?: (root: HTMLElement) => Promise<void>;
}

export const stateName = (entry: Pick<CatalogueState, "screen" | "state">) => `${entry.screen}-${entry.state}`;
