// Every key this front end keeps in the web view's local storage, with its values, its default and
// how a stored text is read. Storage that cannot be opened or read gives the defaults; writes that
// fail are dropped, since none of these values is worth interrupting the user for.

import { readJson } from "../api/json";

/** The part of the browser's Storage used here. */
export type KeyValueStorage = Pick<Storage, "getItem" | "setItem">;

export const storageKeys = {
  deviceId: "nuvrel.deviceId",
  offlineCopy: "nuvrel.offlineCopy",
  language: "nuvrel.language",
  theme: "nuvrel.theme",
  fontSize: "nuvrel.fontSize",
  vaultSort: "nuvrel.vaultSort",
  generator: "nuvrel.generator",
  onboarded: "nuvrel.onboarded",
} as const;

/** The page's local storage, or null where there is none or it may not be used. */
export function browserStorage(): KeyValueStorage | null {
  try {
    // Absent outside a browser; null where the page may not use it.
    const storage = globalThis.localStorage as Storage | null | undefined;
    return storage ?? null;
  } catch {
    return null;
  }
}

function read(storage: KeyValueStorage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function write(storage: KeyValueStorage | null, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // Private modes and full quotas refuse writes; the setting then lasts for this run only.
  }
}

function oneOf<T extends string>(values: readonly T[], fallback: T) {
  return (text: string | null): T => ((values as readonly (string | null)[]).includes(text) ? (text as T) : fallback);
}

// Device id: any UUID-shaped text, in either letter case, sent exactly as stored.
const deviceIdForm = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function readDeviceId(storage: KeyValueStorage | null): string | null {
  const text = read(storage, storageKeys.deviceId);
  return text !== null && deviceIdForm.test(text) ? text : null;
}

/**
 * Called by the action runner after every session operation: a status naming a device id (states
 * "locked" and "unlocked") keeps it, so that the next sign-in on this computer is the same device.
 * Nothing removes it.
 */
export function rememberDeviceId(
  storage: KeyValueStorage | null,
  status: { readonly state: string; readonly deviceId: string | null },
): void {
  if (status.state !== "locked" && status.state !== "unlocked") return;
  if (status.deviceId !== null && deviceIdForm.test(status.deviceId))
    write(storage, storageKeys.deviceId, status.deviceId);
}

/** The offline-copy switch: on unless the stored text is exactly "off". */
export interface OfflineCopySetting {
  get(): boolean;
  set(on: boolean): void;
}

export function offlineCopySetting(storage: KeyValueStorage | null): OfflineCopySetting {
  return {
    get: () => read(storage, storageKeys.offlineCopy) !== "off",
    set: (on) => write(storage, storageKeys.offlineCopy, on ? "on" : "off"),
  };
}

/**
 * The settings screen's switch. Off deletes the copy at once; on brings it up to date with a
 * forced synchronisation, which writes it.
 */
export async function switchOfflineCopy(
  setting: OfflineCopySetting,
  on: boolean,
  effects: { readonly deleteCopy: () => Promise<unknown>; readonly sync: (force: boolean) => Promise<unknown> },
): Promise<void> {
  setting.set(on);
  try {
    await (on ? effects.sync(true) : effects.deleteCopy());
  } catch {
    // The copy is refreshed or deleted again by the next write or wipe.
  }
}

export type Language = "ar" | "en" | "auto";
export type Theme = "light" | "dark" | "system";
export type FontSize = "small" | "default" | "large" | "larger";
export type VaultSort = "default" | "date" | "importance";

const readLanguage = oneOf<Language>(["ar", "en", "auto"], "auto");
const readTheme = oneOf<Theme>(["light", "dark", "system"], "system");
const readFontSize = oneOf<FontSize>(["small", "default", "large", "larger"], "default");
const readVaultSort = oneOf<VaultSort>(["default", "date", "importance"], "date");

export interface PasswordOptions {
  readonly length: number;
  readonly upper: boolean;
  readonly lower: boolean;
  readonly digits: boolean;
  readonly symbols: boolean;
  readonly excludeSimilar: boolean;
}

export type Separator = "-" | "." | "_" | " ";

export interface PassphraseOptions {
  readonly words: number;
  readonly separator: Separator;
  readonly capitalize: boolean;
  readonly includeDigit: boolean;
}

export interface GeneratorOptions {
  readonly mode: "password" | "passphrase";
  readonly password: PasswordOptions;
  readonly passphrase: PassphraseOptions;
}

export const defaultGeneratorOptions: GeneratorOptions = Object.freeze({
  mode: "password",
  password: Object.freeze({ length: 20, upper: true, lower: true, digits: true, symbols: true, excludeSimilar: true }),
  passphrase: Object.freeze({ words: 5, separator: "-", capitalize: false, includeDigit: false }),
});

function member(object: unknown, key: string): unknown {
  return typeof object === "object" && object !== null && !Array.isArray(object) && Object.hasOwn(object, key)
    ? (object as Record<string, unknown>)[key]
    : undefined;
}

function flag(object: unknown, key: string, fallback: boolean): boolean {
  const value = member(object, key);
  return typeof value === "boolean" ? value : fallback;
}

function clampedCount(object: unknown, key: string, min: number, max: number, fallback: number): number {
  const value = member(object, key);
  if (value === undefined) return fallback;
  const number = Number(value);
  return Number.isFinite(number) ? Math.min(max, Math.max(min, Math.round(number))) : fallback;
}

/** Stored members laid over the defaults; text that is not a JSON object gives all defaults. */
export function readGeneratorOptions(text: string | null): GeneratorOptions {
  const stored = readJson(text) ?? null;
  const d = defaultGeneratorOptions;
  const password = member(stored, "password");
  const passphrase = member(stored, "passphrase");
  const separator = member(passphrase, "separator");
  return {
    mode: member(stored, "mode") === "passphrase" ? "passphrase" : "password",
    password: {
      length: clampedCount(password, "length", 8, 64, d.password.length),
      upper: flag(password, "upper", d.password.upper),
      lower: flag(password, "lower", d.password.lower),
      digits: flag(password, "digits", d.password.digits),
      symbols: flag(password, "symbols", d.password.symbols),
      excludeSimilar: flag(password, "excludeSimilar", d.password.excludeSimilar),
    },
    passphrase: {
      words: clampedCount(passphrase, "words", 4, 8, d.passphrase.words),
      separator:
        separator === "-" || separator === "." || separator === "_" || separator === " "
          ? separator
          : d.passphrase.separator,
      capitalize: flag(passphrase, "capitalize", d.passphrase.capitalize),
      includeDigit: flag(passphrase, "includeDigit", d.passphrase.includeDigit),
    },
  };
}

/** The display and tool settings the screens keep on this computer. */
export interface LocalSettings {
  language(): Language;
  setLanguage(value: Language): void;
  theme(): Theme;
  setTheme(value: Theme): void;
  fontSize(): FontSize;
  setFontSize(value: FontSize): void;
  vaultSort(): VaultSort;
  setVaultSort(value: VaultSort): void;
  generator(): GeneratorOptions;
  setGenerator(value: GeneratorOptions): void;
  onboarded(): boolean;
  setOnboarded(): void;
  deviceId(): string | null;
}

export function localSettings(storage: KeyValueStorage | null = browserStorage()): LocalSettings {
  return {
    language: () => readLanguage(read(storage, storageKeys.language)),
    setLanguage: (value) => write(storage, storageKeys.language, value),
    theme: () => readTheme(read(storage, storageKeys.theme)),
    setTheme: (value) => write(storage, storageKeys.theme, value),
    fontSize: () => readFontSize(read(storage, storageKeys.fontSize)),
    setFontSize: (value) => write(storage, storageKeys.fontSize, value),
    vaultSort: () => readVaultSort(read(storage, storageKeys.vaultSort)),
    setVaultSort: (value) => write(storage, storageKeys.vaultSort, value),
    generator: () => readGeneratorOptions(read(storage, storageKeys.generator)),
    setGenerator: (value) => write(storage, storageKeys.generator, JSON.stringify(value)),
    onboarded: () => read(storage, storageKeys.onboarded) === "1",
    setOnboarded: () => write(storage, storageKeys.onboarded, "1"),
    deviceId: () => readDeviceId(storage),
  };
}
