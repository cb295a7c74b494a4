// Which screen the shell shows for a status: first match wins.
import type { SessionStatus } from "../../session";

export type ShellScreen = "loading" | "guide" | "app" | "sign-in" | "sign-up" | "two-factor" | "unlock";

export function chooseScreen(status: SessionStatus | null, onboarded: boolean, signingUp: boolean): ShellScreen {
  if (status === null) return "loading";
  switch (status.state) {
    case "unlocked":
      return onboarded ? "app" : "guide";
    case "signed-out":
      return signingUp ? "sign-up" : "sign-in";
    case "two-factor":
      return "two-factor";
    default:
      return "unlock";
  }
}

export type Tab = "vault" | "generator" | "teams" | "settings";

/** The tabs in order; Teams only while the session reports a shared vault. */
export function tabsFor(sharedVaults: number): Tab[] {
  return sharedVaults > 0 ? ["vault", "generator", "teams", "settings"] : ["vault", "generator", "settings"];
}
