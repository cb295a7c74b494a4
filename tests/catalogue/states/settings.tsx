// The Settings tab's states. Inner steps are reached the way a user reaches them: `prepare` clicks and types in
// the page, then scrolls the card in question into view.
import type { AccountRequest, SessionAccountResult as SessionAccountAnswer } from "../../../frontend/api";
import { buildSignUpBody } from "../../../frontend/crypto";
import type { Host, HostResult, SessionStatus } from "../../../frontend/session";
import { statusOf, type Script } from "../../../frontend/test-support/scripted-session";
import type { CatalogueState } from "../state";

const email = "sara.ahmed@example.com";
const password = "correct horse battery staple";
const unlocked = statusOf({ state: "unlocked", email, deviceId: "0b9a3c52-1f00-4c5e-9d7e-2f1b8c0a6d11" });

type Answers = Readonly<Record<string, unknown>>;
const ok = (data: unknown): SessionAccountAnswer => ({ ok: true, data });
const refused = (code: string, status = 400): SessionAccountAnswer => ({ ok: false, status, code });

const devices = [
  {
    id: "0b9a3c52-1f00-4c5e-9d7e-2f1b8c0a6d11",
    name: "Sara's laptop",
    platform: "DESKTOP",
    lastSeenAt: "2026-12-16T09:10:00Z",
    current: true,
  },
  {
    id: "5d3e6f10-2a4b-4c8d-9e0f-1a2b3c4d5e6f",
    name: "Chrome on the office PC",
    platform: "EXTENSION",
    lastSeenAt: "2026-11-02T18:40:00Z",
    current: false,
  },
  { id: "7e8f9a0b-1c2d-4e3f-8a9b-0c1d2e3f4a5b", name: "Pixel 8", platform: "ANDROID", current: false },
];

const baseAnswers: Answers = {
  "GET /api/account/recovery": {
    hasRecoveryKey: true,
    recoverySetAt: "2026-03-14T10:00:00Z",
    recoveryEmail: "sara.backup@example.net",
  },
  "GET /api/account/2fa": { enabled: false },
  "GET /api/devices": { devices },
  "GET /api/account/preferences": { dateLocale: "ar-IQ" },
  "POST /api/account/2fa/totp/setup": {
    otpauthUri: "otpauth://totp/Nuvrel:sara.ahmed%40example.com?secret=JBSWY3DPEHPK3PXPJBSWY3DP&issuer=Nuvrel",
    secret: "JBSWY3DPEHPK3PXPJBSWY3DP",
  },
  "POST /api/account/2fa/totp/confirm": {
    backupCodes: [
      "7hk2-9qdm",
      "p4xw-3nzr",
      "c8vt-6bya",
      "m2fj-5ule",
      "r9sg-1wok",
      "e6hn-4tpc",
      "w3qz-8dxi",
      "j5ra-2kmv",
    ],
  },
};

// The vault-key record for the recovery states is made in the page, with the password above.
let vaultKey: unknown = null;

function accountFrom(answers: Answers, failures: Readonly<Record<string, string>> = {}) {
  return (path: string, request?: AccountRequest): Promise<SessionAccountAnswer> => {
    const key = `${request?.method ?? "GET"} ${path}`;
    if (key === "GET /api/auth/vault-key" && vaultKey !== null) return Promise.resolve(ok(vaultKey));
    const failure = failures[key];
    if (failure !== undefined) return Promise.resolve(refused(failure));
    return Promise.resolve(key in answers ? ok(answers[key]) : refused("not_found", 404));
  };
}

const done = <T,>(value: T): Promise<HostResult<T>> => Promise.resolve({ ok: true, value });

/** A host that does nothing and says so; states replace the commands they show. */
export function scriptedHost(answers: Partial<Host> = {}): Host {
  return {
    storeGet: () => done(null),
    storeSet: () => done(null),
    storeDelete: () => done(null),
    cacheRead: () => done(null),
    cacheWrite: () => done(null),
    cacheDelete: () => done(null),
    clipboardCopy: () => done(null),
    openSettingsPage: () => done(null),
    openLegalPage: () => done(null),
    trayLabels: () => done(null),
    shortcutTrigger: () => done("Ctrl+Shift+Space"),
    helloAvailable: () => done(false),
    helloCreate: () => done(false),
    helloSign: () => done(null),
    updateCheck: () => done(null),
    updateInstall: () => done(false),
    kdfArgon2id: () => Promise.resolve({ ok: false, error: "no native key derivation in the catalogue" }),
    fileSave: () => done(null),
    listen: () => () => undefined,
    http: () => Promise.reject(new Error("no service in the catalogue")),
    ...answers,
  };
}

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

export async function find(selector: string): Promise<HTMLElement> {
  for (let tries = 0; tries < 200; tries += 1) {
    const element = document.querySelector<HTMLElement>(selector);
    if (element !== null) return element;
    await pause(25);
  }
  throw new Error(`not found: ${selector}`);
}

/** The n-th button inside a card, counted from 0, once it is there and enabled. */
export async function press(card: string, index = 0, within = "button"): Promise<void> {
  for (let tries = 0; tries < 400; tries += 1) {
    const button = document.querySelectorAll<HTMLButtonElement>(`#${card} ${within}`)[index];
    if (button !== undefined && !button.disabled) {
      button.click();
      await pause(50);
      return;
    }
    await pause(25);
  }
  throw new Error(`no button ${String(index)} in ${card}`);
}

/** Types into a React-controlled field the way input events do. */
export async function type(card: string, index: number, value: string): Promise<void> {
  await find(`#${card} input`);
  const input = document.querySelectorAll<HTMLInputElement>(`#${card} input`)[index];
  if (input === undefined) throw new Error(`no field ${String(index)} in ${card}`);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  await pause(50);
}

export async function show(card: string, block: ScrollLogicalPosition = "start"): Promise<void> {
  (await find(`#${card}`)).scrollIntoView({ block });
  await pause(100);
}

export function state(
  name: string,
  options: {
    status?: SessionStatus;
    answers?: Answers;
    failures?: Readonly<Record<string, string>>;
    host?: Host;
    vault?: Script["vault"];
    prepare?: () => Promise<void>;
  } = {},
): CatalogueState {
  return {
    screen: "settings",
    state: name,
    script: {
      status: options.status ?? unlocked,
      account: accountFrom({ ...baseAnswers, ...options.answers }, options.failures),
      autoSave: { logins: true, cards: false },
      ...(options.vault === undefined ? {} : { vault: options.vault }),
    },
    initial: { tab: "settings" },
    host: options.host ?? scriptedHost(),
    ...(options.prepare === undefined ? {} : { prepare: options.prepare }),
  };
}

const never = <T,>() => new Promise<HostResult<T>>(() => undefined);
type Offer = { version: string; notes: string | null } | null;
const updateState = (name: string, check: () => Promise<HostResult<Offer>>, install = false) =>
  state(`update-${name}`, {
    host: scriptedHost({ updateCheck: check, updateInstall: never }),
    prepare: async () => {
      await press("settings-updates");
      if (install) await press("settings-updates");
      await show("settings-updates");
    },
  });
const offer = () =>
  done<Offer>({ version: "0.11.0", notes: "Faster search in large vaults.\nFixes for right-to-left forms." });

async function withVaultKey(): Promise<void> {
  if (vaultKey === null) {
    const body = await buildSignUpBody(email, password, "en");
    vaultKey = {
      wrappedVaultKey: body.wrappedVaultKey,
      wrapIv: body.wrapIv,
      wrapTag: body.wrapTag,
      kdfSalt: body.kdfSalt,
      kdfParams: body.kdfParams,
    };
  }
}

const twoFactorOn = { "GET /api/account/2fa": { enabled: true, backupCodesLeft: 7, emailFallback: true } };

export const states: readonly CatalogueState[] = [
  state("pin-off"),
  state("pin-on", { status: { ...unlocked, pin: true } }),
  updateState("checking", never),
  updateState("available", offer),
  updateState("installing", offer, true),
  updateState("current", () => done<Offer>(null)),
  updateState("failed", () => Promise.resolve({ ok: false, error: "offline" })),
  state("hello-form", {
    host: scriptedHost({ helloAvailable: () => done(true) }),
    prepare: () => show("settings-updates"),
  }),
  state("switches", { prepare: () => show("settings-updates") }),
  state("recovery-idle", {
    answers: { "GET /api/account/recovery": { hasRecoveryKey: false, recoverySetAt: null, recoveryEmail: null } },
    prepare: () => show("settings-recovery"),
  }),
  state("recovery-load-failed", {
    failures: { "GET /api/account/recovery": "network" },
    prepare: () => show("settings-recovery"),
  }),
  state("recovery-password", {
    prepare: async () => {
      await press("settings-recovery");
      await type("settings-recovery", 0, "wrong one");
      await withVaultKey();
      await press("settings-recovery", 0, "button[type=submit]");
      await find("#settings-recovery [role=alert]:not(:empty)");
      await show("settings-recovery");
    },
  }),
  state("recovery-key", {
    prepare: async () => {
      await withVaultKey();
      await press("settings-recovery");
      await type("settings-recovery", 0, password);
      await press("settings-recovery", 0, "button[type=submit]");
      await find("#settings-recovery .secret-value");
      await type("settings-recovery", 0, "zzzz");
      await press("settings-recovery", 0, "button[type=submit]");
      await show("settings-recovery");
    },
  }),
  state("two-step-off", { prepare: () => show("settings-two-factor") }),
  state("two-step-setup", {
    prepare: async () => {
      await press("settings-two-factor");
      await type("settings-two-factor", 0, "123456");
      await show("settings-two-factor");
    },
  }),
  state("two-step-backup-codes", {
    prepare: async () => {
      await press("settings-two-factor");
      await type("settings-two-factor", 0, "123456");
      await press("settings-two-factor", 0, "button[type=submit]");
      await find("#settings-two-factor .backup-codes");
      await show("settings-two-factor");
    },
  }),
  state("two-step-on", {
    answers: twoFactorOn,
    failures: { "POST /api/account/2fa/disable": "invalid_code" },
    prepare: async () => {
      await type("settings-two-factor", 0, "000000");
      await press("settings-two-factor", 0, "button[type=submit]");
      await show("settings-two-factor");
    },
  }),
  state("devices", {
    prepare: async () => {
      await press("settings-devices", 0);
      await show("settings-devices");
    },
  }),
  state("devices-only-this", {
    answers: { "GET /api/devices": { devices: devices.slice(0, 1) } },
    prepare: () => show("settings-devices"),
  }),
  state("delete-form", {
    prepare: async () => {
      await press("settings-delete");
      await type("settings-delete", 1, "someone@example.com");
      await type("settings-delete", 0, password);
      await press("settings-delete", 0, "button[type=submit]");
      // The card's foot holds the refusal; the whole form is in view with it.
      await show("settings-delete", "end");
    },
  }),
  state("delete-org-owner", {
    failures: { "POST /api/account/delete": "org_owner" },
    prepare: async () => {
      await withVaultKey();
      await press("settings-delete");
      await type("settings-delete", 1, email);
      await type("settings-delete", 0, password);
      await press("settings-delete", 0, "button[type=submit]");
      await find("#settings-delete [role=alert]:not(:empty)");
      await show("settings-date-format");
    },
  }),
  // The desktop granted another combination than the one asked for; another desktop offers none.
  state("shortcut-granted", {
    host: scriptedHost({ shortcutTrigger: () => done("Super+Alt+N") }),
    prepare: () => show("settings-last", "end"),
  }),
  state("shortcut-unavailable", {
    host: scriptedHost({ shortcutTrigger: () => done(null) }),
    prepare: () => show("settings-last", "end"),
  }),
  state("offline", { status: { ...unlocked, offline: true }, prepare: () => show("settings-updates") }),
];
