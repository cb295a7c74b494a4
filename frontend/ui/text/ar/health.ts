import type { health as en } from "../en/health";
import type { TextShape } from "../shape";

export const health = {
  sectionsHealth: "السلامة",
  health: {
    title: "سلامة كلمات المرور",
    intro: "يجري الفحص على هذا الحاسوب وحده: لا يخرج منه شيء عن كلمات مرورك.",
    checking: "جارٍ فحص كلمات المرور…",
    none: "لا تنبيهات. كلمات مرورك تبدو سليمة.",
    attention: "{count} عنصر يحتاج إلى انتباهك",
    countsLabel: "التنبيهات",
    listLabel: "العناصر التي عليها تنبيهات",
    kinds: { weak: "ضعيفة", reused: "مكرّرة", old: "قديمة", unsafe_address: "عنوان غير آمن" },
    reasons: {
      weak: "كلمة المرور سهلة التخمين.",
      reused: "كلمة المرور نفسها مستعملة في {count} عنصر آخر.",
      old: "لم تتغيّر كلمة المرور منذ أكثر من سنة.",
      unsafe_address: "العنوان يبدأ بـ \u2066http://\u2069، فتنتقل كلمة المرور دون تشفير.",
    },
    changePassword: "تغيير كلمة المرور",
    changePasswordFor: "تغيير كلمة المرور على «{name}»",
    ignore: "تجاهل هذا التنبيه",
    ignoreFor: "تجاهل هذا التنبيه على «{name}»: {finding}",
    unignore: "إلغاء التجاهل",
    unignoreFor: "إلغاء التجاهل لهذا التنبيه على «{name}»: {finding}",
    ignored: "متجاهَل",
    showIgnored: "إظهار التنبيهات المتجاهَلة",
  },
} as const satisfies TextShape<typeof en>;
