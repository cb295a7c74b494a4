// The shell's own states; each screen area adds a file like this one beside it.
import { statusOf } from "../../../frontend/test-support/scripted-session";
import type { CatalogueState } from "../state";

const unlocked = statusOf({ state: "unlocked", email: "sara.ahmed@example.com", deviceId: null });

export const states: readonly CatalogueState[] = [
  { screen: "loading", state: "start", script: { status: statusOf({}), ready: false } },
  { screen: "sign-in", state: "placeholder", script: { status: statusOf({}) } },
  {
    screen: "sign-in",
    state: "signed-out-notice",
    script: { status: statusOf({ notice: "signed_out" }) },
    initial: { error: "signed_out" },
  },
  { screen: "sign-up", state: "placeholder", script: { status: statusOf({}) }, initial: { signingUp: true } },
  {
    screen: "two-factor",
    state: "placeholder",
    script: { status: statusOf({ state: "two-factor", methods: ["totp"] }) },
  },
  {
    screen: "unlock",
    state: "busy",
    script: { status: statusOf({ state: "locked", email: "sara.ahmed@example.com" }) },
    initial: { busy: true },
  },
  {
    screen: "unlock",
    state: "error",
    script: { status: statusOf({ state: "locked", email: "sara.ahmed@example.com" }) },
    initial: { error: "wrong_password" },
  },
  ...[0, 1, 2, 3].map((page): CatalogueState => ({
    screen: "guide",
    state: `page-${String(page + 1)}`,
    script: { status: unlocked },
    onboarded: false,
    initial: { guidePage: page },
  })),
  { screen: "app", state: "vault", script: { status: unlocked } },
  {
    screen: "app",
    state: "teams",
    script: { status: unlocked, sharedVaults: 1 },
    initial: { tab: "teams", sharedVaults: 1 },
  },
  { screen: "app", state: "settings", script: { status: unlocked }, initial: { tab: "settings" } },
  { screen: "app", state: "offline", script: { status: { ...unlocked, offline: true } } },
  {
    screen: "app",
    state: "update",
    script: { status: unlocked },
    initial: { update: { version: "0.11.0", notes: null } },
  },
  { screen: "app", state: "error", script: { status: unlocked }, initial: { error: "forbidden" } },
  {
    screen: "app",
    state: "panel",
    script: { status: unlocked },
    initial: { panel: { title: "Example item", body: <p>…</p> } },
  },
  // The focus ring on the current tab and on the signed-out header's language toggle.
  { screen: "app", state: "focus", script: { status: unlocked }, focus: ".nav-item.current" },
  { screen: "sign-in", state: "focus", script: { status: statusOf({}) }, focus: ".signed-out header button" },
];
