import type { TextShape } from "../shape";
import type { generator as en } from "../en/generator";

export const generator = {
  generatorTitle: "مولّد كلمات المرور",
  generatorSubtitle: "كلمات مرور عشوائية حقاً، تُولَّد على جهازك فقط.",
  genAddToVault: "إضافتها إلى الخزنة حساباً",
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
    upper: "أحرف كبيرة \u2066(A-Z)\u2069",
    lower: "أحرف صغيرة \u2066(a-z)\u2069",
    digits: "أرقام \u2066(0-9)\u2069",
    symbols: "رموز \u2066(!@#)\u2069",
    excludeSimilar: "استبعاد المتشابهات \u2066(l 1 I O 0)\u2069",
    capitalize: "حرف أول كبير",
    includeDigit: "إضافة رقم",
    effCredit: "قائمة الكلمات من EFF ‏(CC BY 3.0).",
  },
} as const satisfies TextShape<typeof en>;
