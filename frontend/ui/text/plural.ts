// Counts read with the language's plural rules (CLDR categories through Intl.PluralRules): Arabic has six
// forms and English two, so one "{count} items" text reads wrong for most numbers in both.
import type { UiLanguage } from "./index";
import type { Strings } from "./tables";

type Forms = Partial<Record<Intl.LDMLPluralRule, string>>;

// The table's `itemsCount` is the "other" form; these are the rest.
const itemForms: Readonly<Record<UiLanguage, Forms>> = {
  en: { one: "{count} item" },
  ar: { zero: "لا عناصر", one: "عنصر واحد", two: "عنصران", few: "{count} عناصر", many: "{count} عنصرًا" },
};

const rules = new Map<UiLanguage, Intl.PluralRules>();

function categoryOf(language: UiLanguage, count: number): Intl.LDMLPluralRule {
  let rule = rules.get(language);
  if (rule === undefined) {
    rule = new Intl.PluralRules(language);
    rules.set(language, rule);
  }
  return rule.select(count);
}

/** "{count} items" in the form the number takes, still to be filled with `fill`. */
export function itemsCountText(strings: Strings, language: UiLanguage, count: number): string {
  return itemForms[language][categoryOf(language, count)] ?? strings.itemsCount;
}

// The Health view's counts; the tables hold the "other" forms.
const attentionForms: Readonly<Record<UiLanguage, Forms>> = {
  en: { one: "{count} item needs attention" },
  ar: {
    one: "عنصر واحد يحتاج إلى انتباهك",
    two: "عنصران يحتاجان إلى انتباهك",
    few: "{count} عناصر تحتاج إلى انتباهك",
    many: "{count} عنصرًا يحتاج إلى انتباهك",
  },
};

const reusedForms: Readonly<Record<UiLanguage, Forms>> = {
  en: { one: "The same password is used by one other item." },
  ar: {
    one: "كلمة المرور نفسها مستعملة في عنصر آخر.",
    two: "كلمة المرور نفسها مستعملة في عنصرين آخرين.",
    few: "كلمة المرور نفسها مستعملة في {count} عناصر أخرى.",
    many: "كلمة المرور نفسها مستعملة في {count} عنصرًا آخر.",
  },
};

export function attentionText(strings: Strings, language: UiLanguage, count: number): string {
  return attentionForms[language][categoryOf(language, count)] ?? strings.health.attention;
}

export function reusedText(strings: Strings, language: UiLanguage, others: number): string {
  return reusedForms[language][categoryOf(language, others)] ?? strings.health.reasons.reused;
}
