// Choosing, finishing and reading the string tables: the language, the platform's texts, the website host,
// placeholders, and the mappings from error codes to texts.
import { buildConfig } from "../../config";
import type { SessionError } from "../../session";
import type { Expect, TextShape } from "./shape";
import { arabicTable, englishTable, type Strings } from "./tables";

export type { Strings } from "./tables";
export type UiLanguage = "ar" | "en";
export type Platform = "windows" | "mac" | "linux";

/** Arabic for any tag that begins with "ar" in any case, English for every other. */
export function languageOfTag(tag: string | null | undefined): UiLanguage {
  return (tag ?? "").trim().toLowerCase().startsWith("ar") ? "ar" : "en";
}

/** The desktop platform a user-agent text names; anything unrecognised counts as Windows. */
export function platformOf(userAgent: string): Platform {
  if (/Macintosh|Mac OS X/.test(userAgent)) return "mac";
  if (/Linux/.test(userAgent)) return "linux";
  return "windows";
}

type Override = Partial<Omit<Strings, "errors">> & { readonly errors?: Partial<Strings["errors"]> };

const platformTexts: Record<Exclude<Platform, "windows">, Record<UiLanguage, Override>> = {
  mac: {
    en: {
      copied: "Copied. The clipboard is cleared after 30 seconds unless you copied something else.",
      autoLock: "The vault locks itself after 15 minutes without use, and when the screen locks or the Mac sleeps.",
      languageAuto: "Same as the system",
    },
    ar: {
      copied: "نُسخ. تُمسح الحافظة بعد 30 ثانية إن لم تنسخ غيره.",
      autoLock: "تُقفل الخزنة تلقائياً بعد 15 دقيقة دون استعمال، وعند قفل الشاشة أو دخول الحاسوب في السكون.",
      languageAuto: "حسب النظام",
    },
  },
  linux: {
    en: {
      copied:
        "Copied. The clipboard is cleared after 30 seconds unless you copied something else, and it stays out of KDE's clipboard history.",
      autoLock:
        "The vault locks itself after 15 minutes without use, and when the screen locks or the computer sleeps.",
      languageAuto: "Same as the system",
      // The desktop grants the shortcut, and may change it or refuse it: the card shows what it reported.
      trayNote:
        "Closing the window keeps Nuvrel running in the notification area by the clock; to quit, choose “Quit” from its menu.",
      shortcutLabel: "Shortcut that shows it from anywhere:",
      shortcutUnavailable: "not available on this desktop",
      // Without a platform authenticator the card is not shown; these name none of Windows's own.
      helloUnlock: "Unlock with the system authenticator",
      offlineHelloHint:
        "The system authenticator doesn't work offline. Use your master password to open the saved copy.",
      helloTitle: "System authenticator",
      helloOn: "Unlocking with the system authenticator is on for this computer.",
      helloOff:
        "Open the vault with this computer's authenticator. Opening also needs the server, so removing the device in “Devices” stops it at once.",
      helloEnable: "Turn on the system authenticator",
      helloDisable: "Turn off the system authenticator",
      helloEnabled: "System authenticator turned on.",
      helloDisabled: "System authenticator turned off.",
      helloUnavailableNote: "",
      errors: {
        hello_unavailable: "No system authenticator is set up on this computer.",
        hello_cancelled: "The system authenticator was cancelled.",
        hello_off:
          "The system authenticator stopped on this computer (turned off, or its key changed). Use your master password, then turn it on again if you like.",
      },
    },
    ar: {
      copied: "نُسخ. تُمسح الحافظة بعد 30 ثانية إن لم تنسخ غيره، ولا يدخل سجل الحافظة في KDE.",
      autoLock: "تُقفل الخزنة تلقائياً بعد 15 دقيقة دون استعمال، وعند قفل الشاشة أو دخول الحاسوب في السكون.",
      languageAuto: "حسب النظام",
      trayNote: "إغلاق النافذة يُبقي Nuvrel يعمل في منطقة الإشعارات قرب الساعة؛ وللخروج اختر «خروج» من قائمته.",
      shortcutLabel: "الاختصار الذي يُظهره من أي مكان:",
      shortcutUnavailable: "غير متاح على سطح المكتب هذا",
      helloUnlock: "الفتح بمصادقة النظام",
      offlineHelloHint: "لا تعمل مصادقة النظام دون اتصال. استعمل كلمة المرور الرئيسية لفتح النسخة المحفوظة.",
      helloTitle: "مصادقة النظام",
      helloOn: "الفتح بمصادقة النظام مفعّل على هذا الحاسوب.",
      helloOff: "افتح الخزنة بمصادقة هذا الحاسوب. ويحتاج الفتح أيضاً إلى الخادم، فإزالة الجهاز من «الأجهزة» توقفه فوراً.",
      helloEnable: "تفعيل مصادقة النظام",
      helloDisable: "إيقاف مصادقة النظام",
      helloEnabled: "فُعّلت مصادقة النظام.",
      helloDisabled: "أُوقفت مصادقة النظام.",
      helloUnavailableNote: "",
      errors: {
        hello_unavailable: "لا توجد مصادقة نظام مُعدّة على هذا الحاسوب.",
        hello_cancelled: "أُلغي التحقق بمصادقة النظام.",
        hello_off:
          "توقفت مصادقة النظام على هذا الحاسوب (أُوقفت أو تغيّر مفتاحها). استعمل كلمة المرور الرئيسية، ثم فعّلها من جديد إن أردت.",
      },
    },
  },
};

// The guide's quick-unlock point names the platform authenticator; on Linux it names the PIN alone.
function withLinuxGuide(table: Strings, language: UiLanguage): Strings {
  const point = language === "ar" ? "فعّل رمز PIN من الإعدادات." : "Set up a PIN in Settings.";
  const desktop = table.onboarding.desktop.map((page, index) =>
    index === 3 ? { ...page, points: page.points.map((text, at) => (at === 0 ? point : text)) } : page,
  );
  return { ...table, onboarding: { ...table.onboarding, desktop } } as unknown as Strings;
}

/** The host name of the service's website, as the texts that send the user there name it. */
export function websiteHost(origin: string = buildConfig.serviceOrigin): string {
  try {
    return new URL(origin).hostname;
  } catch {
    return origin;
  }
}

const websiteMark = "{website}";

function withWebsite<T>(value: T, host: string): T {
  if (typeof value === "string") return value.split(websiteMark).join(host) as T;
  if (Array.isArray(value)) return value.map((entry: unknown) => withWebsite(entry, host)) as T;
  if (typeof value === "object" && value !== null) {
    return Object.fromEntries(Object.entries(value).map(([key, entry]) => [key, withWebsite(entry, host)])) as T;
  }
  return value;
}

const finished = new Map<string, Strings>();

/** The table for a language on a platform, with the website host filled in; built once per combination. */
export function stringsFor(
  language: UiLanguage,
  platform: Platform = platformOf(typeof navigator === "undefined" ? "" : navigator.userAgent),
  host: string = websiteHost(),
): Strings {
  const key = `${language}|${platform}|${host}`;
  const known = finished.get(key);
  if (known !== undefined) return known;
  const base: Strings = language === "ar" ? arabicTable : englishTable;
  const override = platform === "windows" ? {} : platformTexts[platform][language];
  const merged = { ...base, ...override, errors: { ...base.errors, ...override.errors } } as Strings;
  const table = Object.freeze(withWebsite(platform === "linux" ? withLinuxGuide(merged, language) : merged, host));
  finished.set(key, table);
  return table;
}

const rightToLeft = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]/;

/**
 * Fills every {word} with its value; a word without a value becomes the empty text. Inside a right-to-left
 * sentence each value is isolated (U+2068 … U+2069), so an address, a name such as "Disney+" or a version
 * keeps its own order and its neutral characters stay with it.
 */
export function fill(text: string, values: Readonly<Record<string, string | number | null | undefined>> = {}): string {
  const isolate = rightToLeft.test(text);
  return text.replace(/\{(\w+)\}/g, (_, word: string) => {
    const value = values[word];
    if (value === undefined || value === null || value === "") return "";
    return isolate ? `\u2068${String(value)}\u2069` : String(value);
  });
}

export { attentionText, itemsCountText, reusedText } from "./plural";

/** Every code a result can carry, plus the interface's own. */
export type ErrorCode = SessionError | "copy_failed";
/** A build error when a code has no text. */
export type EveryErrorHasText = Expect<Exclude<ErrorCode, keyof Strings["errors"]>>;

function isKeyOf<T extends object>(table: T, key: string): key is Extract<keyof T, string> {
  return Object.hasOwn(table, key);
}

/** Whether the error table has a text of its own for `code`. */
export function hasErrorText(code: string): code is ErrorCode {
  return isKeyOf(englishTable.errors, code);
}

/** The text of an error code; a code without its own text reads as "error". */
export function errorText(strings: Strings, code: string): string {
  return isKeyOf(strings.errors, code) ? strings.errors[code] : strings.errors.error;
}

const accountKeys = {
  wrong_password: "wrongPassword",
  invalid_code: "invalidCode",
  rate_limited: "rateLimited",
  network: "network",
  mailer_not_configured: "mailer",
  remove_keys_first: "removeKeysFirst",
  confirm_mismatch: "deleteMismatch",
  org_owner: "deleteOrgOwner",
  admin_account: "deleteAdmin",
  second_factor_required: "deleteCodeRequired",
} as const satisfies Readonly<Record<string, keyof Strings["acct"]>>;

/** The text of an account call's code; any code not listed reads as `acct.error`. */
export function accountText(strings: Strings, code: string): string {
  return isKeyOf(accountKeys, code) ? strings.acct[accountKeys[code]] : strings.acct.error;
}

/** The longest section name the session accepts. */
export const sectionNameMax = 40;

/** The text of a section edit's code, with {max} filled. */
export function sectionText(strings: Strings, code: string): string {
  const text = isKeyOf(strings.sectionErrors, code) ? strings.sectionErrors[code] : strings.sectionErrors.error;
  return fill(text, { max: sectionNameMax });
}

/** Both finished tables' shapes agree by construction; exported for tests that walk them. */
export const baseTables: Readonly<Record<UiLanguage, TextShape<typeof englishTable>>> = {
  ar: arabicTable,
  en: englishTable,
};
