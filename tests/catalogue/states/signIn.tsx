// Sign-in, sign-up, second step and unlock in every state a user can meet.
import type { SessionStatus } from "../../../frontend/session";
import { statusOf } from "../../../frontend/test-support/scripted-session";
import { stringsFor, type Strings } from "../../../frontend/ui/text";
import { press, tick, type } from "../play/input";
import type { CatalogueState } from "../state";
import { scriptedHost } from "./settings";

const email = "sara.ahmed@example.com";
// The page's query names the language before the shell has applied it to the document.
const shown = (): Strings =>
  stringsFor(new URLSearchParams(location.search).get("lang") === "en" ? "en" : "ar", "linux");
const locked = (extra: Partial<SessionStatus> = {}) => statusOf({ state: "locked", email, ...extra });
// The authenticator button shows only where the host reports one.
const withAuthenticator = () =>
  scriptedHost({ helloAvailable: () => Promise.resolve({ ok: true as const, value: true }) });
const twoFactor = (methods: SessionStatus["methods"]) => statusOf({ state: "two-factor", email, methods });

async function fillSignUp(
  root: HTMLElement,
  password: string,
  options: { confirm?: string; agree?: boolean; address?: string } = {},
) {
  const s = shown();
  await type(root, s.email, options.address ?? email);
  await type(root, s.master, password);
  await type(root, s.acct.confirmMaster, options.confirm ?? password);
  if (options.agree !== false) await tick(root, s.acct.terms);
  await press(root, s.acct.signUpSubmit);
}

const strongPassword = "cedar river lantern 47 quietly";

export const states: readonly CatalogueState[] = [
  {
    screen: "sign-in",
    state: "filled",
    script: { status: statusOf({}) },
    play: async (root) => {
      await type(root, shown().email, email);
      await type(root, shown().master, "secret");
    },
  },
  {
    screen: "sign-in",
    state: "wrong-password",
    script: { status: statusOf({}) },
    initial: { error: "invalid_credentials" },
  },
  {
    screen: "sign-in",
    state: "busy",
    script: { status: statusOf({}) },
    initial: { busy: true },
  },
  {
    screen: "sign-up",
    state: "strength",
    script: { status: statusOf({}) },
    initial: { signingUp: true },
    play: async (root) => {
      await type(root, shown().email, email);
      await type(root, shown().master, "sunflower12!");
    },
  },
  ...(
    [
      ["email-invalid", (root: HTMLElement) => fillSignUp(root, strongPassword, { address: "sara@example" })],
      ["too-short", (root: HTMLElement) => fillSignUp(root, "Short1!")],
      ["too-weak", (root: HTMLElement) => fillSignUp(root, "aaaaaaaaaaaaaaaa")],
      ["mismatch", (root: HTMLElement) => fillSignUp(root, strongPassword, { confirm: `${strongPassword}.` })],
      ["terms", (root: HTMLElement) => fillSignUp(root, strongPassword, { agree: false })],
    ] as const
  ).map(([state, play]): CatalogueState => ({
    screen: "sign-up",
    state,
    script: { status: statusOf({}) },
    initial: { signingUp: true },
    play,
  })),
  {
    screen: "sign-up",
    state: "deriving",
    script: { status: statusOf({}), pending: ["signUp"] },
    initial: { signingUp: true },
    play: async (root) => fillSignUp(root, strongPassword),
  },
  {
    screen: "sign-up",
    state: "rate-limited",
    script: { status: statusOf({}), result: (status) => ({ status, error: "rate_limited" }) },
    initial: { signingUp: true },
    play: async (root) => fillSignUp(root, strongPassword),
  },
  {
    screen: "sign-up",
    state: "check-email",
    script: { status: statusOf({}) },
    initial: { signingUp: true },
    play: async (root) => fillSignUp(root, strongPassword),
  },
  { screen: "two-factor", state: "code", script: { status: twoFactor(["totp", "backup", "email"]) } },
  { screen: "two-factor", state: "pin", script: { status: twoFactor(["pin", "totp", "backup", "email"]) } },
  {
    screen: "two-factor",
    state: "pin-tries-left",
    script: {
      status: twoFactor(["pin", "totp"]),
      result: (status) => ({ status, error: "invalid_pin", attemptsLeft: 3 }),
    },
    play: async (root) => type(root, shown().pinLabel, "1234"),
  },
  {
    screen: "two-factor",
    state: "email",
    script: { status: twoFactor(["totp", "email"]) },
    play: async (root) => press(root, shown().useEmailCode),
  },
  {
    screen: "two-factor",
    state: "email-sent",
    script: { status: twoFactor(["totp", "email"]) },
    play: async (root) => {
      await press(root, shown().useEmailCode);
      await press(root, shown().sendEmailCode);
    },
  },
  {
    screen: "two-factor",
    state: "wrong-code",
    script: { status: twoFactor(["totp", "backup"]) },
    initial: { error: "invalid_second_factor" },
  },
  {
    screen: "two-factor",
    state: "busy",
    script: { status: twoFactor(["totp"]) },
    initial: { busy: true },
  },
  { screen: "unlock", state: "master", script: { status: locked() } },
  { screen: "unlock", state: "pin", script: { status: locked({ pin: true }) } },
  {
    screen: "unlock",
    state: "hello-pin",
    script: { status: locked({ pin: true, hello: true }) },
    host: withAuthenticator(),
  },
  {
    screen: "unlock",
    state: "pin-tries-left",
    script: {
      status: locked({ pin: true }),
      result: (status) => ({ status, error: "invalid_pin", attemptsLeft: 2 }),
    },
    play: async (root) => type(root, shown().pinLabel, "1234"),
  },
  {
    screen: "unlock",
    state: "pin-locked",
    script: {
      status: locked({ pin: true }),
      result: (status) => ({ status: { ...status, pin: false }, error: "pin_locked" }),
    },
    play: async (root) => type(root, shown().pinLabel, "1234"),
  },
  {
    screen: "unlock",
    state: "offline-hints",
    script: { status: locked({ pin: true, hello: true }) },
    host: withAuthenticator(),
    initial: { error: "network" },
  },
  {
    screen: "unlock",
    state: "hello-cancelled",
    script: { status: locked({ hello: true }) },
    host: withAuthenticator(),
    initial: { error: "hello_cancelled" },
  },
];
