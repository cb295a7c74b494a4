import { describe, expect, it } from "vitest";
import {
  accountText,
  itemsCountText,
  attentionText,
  reusedText,
  baseTables,
  errorText,
  fill,
  languageOfTag,
  platformOf,
  sectionText,
  stringsFor,
  websiteHost,
} from "./index";

function leaves(value: unknown, path = ""): [string, string][] {
  if (typeof value === "string") return [[path, value]];
  if (Array.isArray(value)) return value.flatMap((entry, i) => leaves(entry, `${path}[${String(i)}]`));
  return Object.entries(value as object).flatMap(([key, entry]) => leaves(entry, path === "" ? key : `${path}.${key}`));
}

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
const knownWords = ["count", "date", "email", "field", "level", "max", "n", "name", "total", "version", "vault"];
// The Import card's: the chosen file, a row's line, section names, a run's count and its error text.
const importWords = ["file", "line", "names", "saved", "error"];
// The Health view's: the name of a finding, in its row buttons' names.
const healthWords = ["finding"];

describe("string tables", () => {
  const ar = new Map(leaves(baseTables.ar));
  const en = new Map(leaves(baseTables.en));

  it("have the same key paths in both languages, all the desktop program shows", () => {
    expect([...ar.keys()].sort()).toEqual([...en.keys()].sort());
    // 488 key paths less the phone-only ones this program leaves out, plus the two-step code's own 2,
    // the search's note while a big vault is still opening, the recovery card's retry, the Import card's 41,
    // the search field's label, the Export card's 25, the sign-up's two link words, the granted shortcut's 2
    // and the Health view's 24.
    expect(en.size).toBe(488 - 3 - 12 - 17 - 11 - 11 - 20 - 5 + 2 + 1 + 1 + 41 + 1 + 25 + 2 + 2 + 24);
    for (const path of ["acct.emailInvalid", "onboarding.desktop[1].points[2]", "errors.hello_off", "panelPoints[2]"]) {
      expect(en.has(path), path).toBe(true);
    }
  });

  it("use the same placeholders per text, and only the known words", () => {
    for (const [path, text] of en) {
      expect(placeholders(ar.get(path) ?? ""), path).toEqual(placeholders(text));
      for (const word of placeholders(text))
        expect([...knownWords, ...importWords, ...healthWords, "website"], path).toContain(word);
    }
  });

  it("never show the website mark once finished, in either language", () => {
    for (const language of ["ar", "en"] as const) {
      for (const [path, text] of leaves(stringsFor(language, "windows", "vault.example.org"))) {
        expect(text, path).not.toContain("{website}");
      }
    }
    const en = stringsFor("en", "windows", "vault.example.org");
    expect(en.errors.vault_setup_required).toBe("Finish setting up your vault on vault.example.org first.");
    expect(en.onboarding.desktop[2].points[0]).toBe(
      "Get the extension from vault.example.org → Downloads and sign in with the same account.",
    );
    expect(stringsFor("ar", "windows", "vault.example.org").teamsManage).toBe(
      "إدارة الفريق (الأعضاء والدعوات والصلاحيات) تكون من موقع vault.example.org ← الفرق.",
    );
    expect(websiteHost("http://127.0.0.1:47625")).toBe("127.0.0.1");
  });

  it("use Western digits and Arabic punctuation in Arabic", () => {
    for (const [path, text] of ar) {
      expect(text, path).not.toMatch(/[\u0660-\u0669\u06f0-\u06f9]/);
      if (/[\u0600-\u06ff]/.test(text)) expect(text, path).not.toMatch(/[\u0600-\u06ff] ?[?;]|“|”|→/);
    }
  });
});

describe("platform texts", () => {
  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "linux"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "mac"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "windows"],
    ["", "windows"],
  ] as const)("%s is %s", (agent, platform) => {
    expect(platformOf(agent)).toBe(platform);
  });

  it("lay only the platform's own texts over the base table on Linux: clipboard, lock, language, authenticator and shortcut", () => {
    const linux = leaves(stringsFor("en", "linux", "h"));
    const windows = new Map(leaves(stringsFor("en", "windows", "h")));
    const changed = linux.filter(([path, text]) => windows.get(path) !== text).map(([path]) => path);
    expect(changed.sort()).toEqual([
      "autoLock",
      "copied",
      "errors.hello_cancelled",
      "errors.hello_off",
      "errors.hello_unavailable",
      "helloDisable",
      "helloDisabled",
      "helloEnable",
      "helloEnabled",
      "helloOff",
      "helloOn",
      "helloTitle",
      "helloUnavailableNote",
      "helloUnlock",
      "languageAuto",
      "offlineHelloHint",
      "onboarding.desktop[3].points[0]",
      "shortcutLabel",
      "shortcutUnavailable",
      "trayNote",
    ]);
    expect(stringsFor("en", "linux").copied).toContain("KDE's clipboard history");
    expect(stringsFor("ar", "windows").copied).toBe(
      "نُسخ. تُمسح الحافظة بعد 30 ثانية إن لم تنسخ غيره، ولا يدخل سجل الحافظة في Windows.",
    );
    expect(stringsFor("ar", "linux").languageAuto).toBe("حسب النظام");
  });
});

describe("fill", () => {
  it.each([
    ["Signed in as {email}", {}, "Signed in as "],
    ["Signed in as {email}", { email: null }, "Signed in as "],
    ["Page {n} of {total}", { n: 2, total: 4 }, "Page 2 of 4"],
    ["{a}{a}", { a: "x" }, "xx"],
    // Inside Arabic sentences every value is isolated, so it keeps its own order.
    ["{count} عنصر", { count: 7 }, "\u20687\u2069 عنصر"],
    [
      "مسجّل الدخول باسم {email}",
      { email: "07701234567@gmail.com" },
      "مسجّل الدخول باسم \u206807701234567@gmail.com\u2069",
    ],
    ["تعديل «{name}»", { name: "Disney+" }, "تعديل «\u2068Disney+\u2069»"],
    ["تعديل «{name}»", { name: "" }, "تعديل «»"],
  ])("%s with %j", (text, values, result) => {
    expect(fill(text, values)).toBe(result);
  });
});

describe("counts", () => {
  const en = stringsFor("en", "linux", "example.com");
  const ar = stringsFor("ar", "linux", "example.com");
  it.each([
    [en, "en", 0, "0 items"],
    [en, "en", 1, "1 item"],
    [en, "en", 2, "2 items"],
    [ar, "ar", 0, "لا عناصر"],
    [ar, "ar", 1, "عنصر واحد"],
    [ar, "ar", 2, "عنصران"],
    [ar, "ar", 3, "3 عناصر"],
    [ar, "ar", 10, "10 عناصر"],
    [ar, "ar", 11, "11 عنصرًا"],
    [ar, "ar", 99, "99 عنصرًا"],
    [ar, "ar", 100, "100 عنصر"],
    [ar, "ar", 102, "102 عنصر"],
  ] as const)("%#: %s %i reads %s", (strings, language, count, text) => {
    expect(fill(itemsCountText(strings, language, count), { count }).replace(/[\u2068\u2069]/g, "")).toBe(text);
  });
});

describe("the Health view's counts", () => {
  const en = stringsFor("en", "linux", "example.com");
  const ar = stringsFor("ar", "linux", "example.com");
  const read = (text: string, count: number) => fill(text, { count }).replace(/[\u2068\u2069]/g, "");
  it.each([
    [en, "en", 1, "1 item needs attention", "The same password is used by one other item."],
    [en, "en", 4, "4 items need attention", "The same password is used by 4 other items."],
    [ar, "ar", 1, "عنصر واحد يحتاج إلى انتباهك", "كلمة المرور نفسها مستعملة في عنصر آخر."],
    [ar, "ar", 2, "عنصران يحتاجان إلى انتباهك", "كلمة المرور نفسها مستعملة في عنصرين آخرين."],
    [ar, "ar", 5, "5 عناصر تحتاج إلى انتباهك", "كلمة المرور نفسها مستعملة في 5 عناصر أخرى."],
    [ar, "ar", 12, "12 عنصرًا يحتاج إلى انتباهك", "كلمة المرور نفسها مستعملة في 12 عنصرًا آخر."],
    [ar, "ar", 101, "101 عنصر يحتاج إلى انتباهك", "كلمة المرور نفسها مستعملة في 101 عنصر آخر."],
  ] as const)("%#: %s %i", (strings, language, count, attention, reused) => {
    expect(read(attentionText(strings, language, count), count)).toBe(attention);
    expect(read(reusedText(strings, language, count), count)).toBe(reused);
  });
});

describe("code mappings", () => {
  const en = stringsFor("en", "windows");
  const ar = stringsFor("ar", "windows");

  it.each([
    ["busy", "Wait until the current action finishes."],
    ["copy_failed", "Couldn't copy."],
    ["forbidden", "Something went wrong. Try again."],
    ["conflict", "Something went wrong. Try again."],
    ["toString", "Something went wrong. Try again."],
    ["", "Something went wrong. Try again."],
  ])("error %s", (code, text) => {
    expect(errorText(en, code)).toBe(text);
  });

  it("falls back in Arabic too", () => {
    expect(errorText(ar, "forbidden")).toBe("حدث خطأ. حاول مجدداً.");
  });

  it.each([
    ["mailer_not_configured", "Email sending isn't set up on the server yet."],
    ["confirm_mismatch", "That isn't your account's email."],
    ["second_factor_required", "Enter your two-step verification code."],
    ["unauthorized", "Something went wrong. Please try again."],
    ["constructor", "Something went wrong. Please try again."],
  ])("account %s", (code, text) => {
    expect(accountText(en, code)).toBe(text);
  });

  it.each([
    ["too_long", "The name is longer than 40 characters."],
    ["limit", "You've reached the maximum of 50 sections."],
    ["busy", "Couldn't save. Check your connection and try again."],
  ])("section %s", (code, text) => {
    expect(sectionText(en, code)).toBe(text);
  });

  it("chooses Arabic for any tag beginning with ar", () => {
    expect(["ar-IQ", "AR", "ar"].map(languageOfTag)).toEqual(["ar", "ar", "ar"]);
    expect(["fr-FR", "en-US", "", null].map(languageOfTag)).toEqual(["en", "en", "en", "en"]);
  });
});

describe("Linux texts", () => {
  // Every text a Linux screen can show, in both languages: none names Windows.
  it.each(["en", "ar"] as const)("%s names no Windows", (language) => {
    const texts = leaves(stringsFor(language, "linux", "example.com")).filter(([, text]) => text.includes("Windows"));
    expect(texts).toEqual([]);
  });
});
