// The Generator tab in both modes, online and offline, and after a copy.
import { statusOf } from "../../../frontend/test-support/scripted-session";
import type { CatalogueState } from "../state";

const unlocked = statusOf({ state: "unlocked", email: "sara.ahmed@example.com" });
const stored = (options: object) => ({ "nuvrel.generator": JSON.stringify(options) });

export const states: readonly CatalogueState[] = [
  { screen: "generator", state: "password", script: { status: unlocked }, initial: { tab: "generator" } },
  {
    screen: "generator",
    state: "password-digits",
    script: { status: unlocked },
    initial: { tab: "generator" },
    storage: stored({ password: { length: 8, upper: false, lower: false, digits: true, symbols: false } }),
  },
  {
    screen: "generator",
    state: "passphrase",
    script: { status: unlocked },
    initial: { tab: "generator" },
    storage: stored({ mode: "passphrase", passphrase: { words: 6, capitalize: true, includeDigit: true } }),
  },
  {
    screen: "generator",
    state: "offline",
    script: { status: { ...unlocked, offline: true } },
    initial: { tab: "generator" },
  },
];
