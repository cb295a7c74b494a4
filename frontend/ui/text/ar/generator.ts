import type { TextShape } from "../shape";
import type { generator as en } from "../en/generator";

export const generator = {
  generatorTitle: "مولّد كلمات المرور",
  generatorSubtitle: "كلمات مرور عشوائية حقاً، تُولَّد على جهازك فقط.",
  genAddToVault: "أضفها إلى الخزنة حساباً",
  gen: {
    password: "كلمة مرور",
    passphrase: "عبارة مرور",
    output: "القيمة المولّدة",
    strength: "القوة: {level}",
    levels: ["—", "ضعيفة", "متوسطة", "قوية", "قوية جداً"],
    again: "توليد جديد",
    generate: "توليد",
    length: "الطول: {n}",
    words: "عدد الكلمات: {n}",
    upper: "أحرف كبيرة (A-Z)",
    lower: "أحرف صغيرة (a-z)",
    digits: "أرقام (0-9)",
    symbols: "رموز (!@#)",
    excludeSimilar: "استبعد المتشابهات (l 1 I O 0)",
    capitalize: "حرف أول كبير",
    includeDigit: "أضف رقماً",
    effCredit: "قائمة الكلمات من EFF ‏(CC BY 3.0).",
  },
} as const satisfies TextShape<typeof en>;
