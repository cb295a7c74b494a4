// What the shell hands every screen. Screens render from these props only and never show session errors
// themselves: they pass actions to `run`, which fills the shell's error and success lines.
import type { ReactNode } from "react";
import type { FontSize, Host, Language, SessionStatus, Theme, VaultSession } from "../../session";
import type { RunAction, RunnerState } from "../shell/runner";
import type { UpdateOffer } from "../shell/timers";
import type { Strings, UiLanguage } from "../text";

export interface DisplaySettings {
  /** As stored: "auto" is automatic. */
  readonly language: Language;
  /** The language shown. */
  readonly shownLanguage: UiLanguage;
  readonly theme: Theme;
  readonly dark: boolean;
  readonly fontSize: FontSize;
  setLanguage(value: Language): void;
  setTheme(value: Theme): void;
  setFontSize(value: FontSize): void;
}

export interface SidePanelContent {
  /** The dialog's accessible name and heading. */
  readonly title: string;
  readonly body: ReactNode;
  /** The control the focus goes back to when the panel closes, when it is not the one focused before it opened. */
  readonly returnFocus?: () => HTMLElement | null;
}

export interface ScreenProps {
  readonly session: VaultSession;
  readonly status: SessionStatus;
  readonly strings: Strings;
  readonly display: DisplaySettings;
  /** Runs a session action through the shell's runner; answers null when refused. */
  readonly run: RunAction;
  /** busy, and the current error code (the unlock screen reads "network"). */
  readonly runner: RunnerState;
  /** Shows a status obtained outside the runner (for example from `sync`). */
  readonly showStatus: (status: SessionStatus) => void;
  /** The host's commands; null outside the host. Failures are the caller's to ignore. */
  readonly host: Host | null;
}

/** Screens shown inside the signed-out layout. */
export interface SignedOutScreenProps extends ScreenProps {
  /** Sign-in ↔ sign-up switch kept by the shell. */
  readonly setSigningUp: (value: boolean) => void;
}

/** Tabs shown inside the app layout. */
export interface TabScreenProps extends ScreenProps {
  /** Switches tab (the Settings tab from the update banner, the vault after a save from the generator). */
  readonly showTab: (tab: "vault" | "generator" | "teams" | "settings") => void;
  /** Reported by the vault tab after each reload, so the shell knows whether the Teams tab exists. */
  readonly setSharedVaultCount: (count: number) => void;
  readonly update: UpdateOffer | null;
}
