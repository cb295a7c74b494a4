import type { health as en } from "../en/health";
import type { TextShape } from "../shape";

export const health = {
  sectionsHealth: "السلامة",
  health: {
    title: "سلامة كلمات المرور",
    intro: "يجري الفحص على هذا الحاسوب وحده: لا يخرج منه شيء عن كلمات مرورك.",
    checking: "جارٍ فحص كلمات المرور…",
    none: "لا ملاحظات. كلمات مرورك تبدو سليمة.",
    attention: "{count} عنصر يحتاج إلى انتباهك",
    countsLabel: "الملاحظات",
    listLabel: "العناصر التي عليها ملاحظات",
    kinds: { weak: "ضعيفة", reused: "مكرّرة", old: "قديمة", unsafe_address: "عنوان غير آمن" },
    reasons: {
      weak: "كلمة المرور سهلة التخمين.",
      reused: "كلمة المرور نفسها مستعملة في {count} عنصر آخر.",
      old: "لم تتغيّر كلمة المرور منذ أكثر من سنة.",
      unsafe_address: "العنوان يبدأ بـ http://، فتنتقل كلمة المرور دون تشفير.",
    },
    changePassword: "تغيير كلمة المرور",
    ignore: "تجاهل هذه الملاحظة",
    unignore: "إلغاء التجاهل",
    ignored: "متجاهَلة",
    showIgnored: "إظهار الملاحظات المتجاهَلة",
  },
} as const satisfies TextShape<typeof en>;
