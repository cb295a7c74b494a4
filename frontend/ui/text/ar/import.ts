// The Import card in Settings and the way to it from the empty vault.
import type { TextShape } from "../shape";
import type { importTexts as en } from "../en/import";

export const importTexts = {
  importTitle: "الاستيراد",
  importDesc:
    "انقل كلمات مرورك من متصفح أو من KeePass أو من مدير كلمات مرور آخر. يُقرأ الملف على هذا الحاسوب، ولا يُرسل إلا العناصر المشفّرة.",
  importDrop: "أفلت ملف التصدير هنا، أو اختره.",
  importChoose: "اختيار ملف",
  importFormats:
    "ملفات CSV من Chrome وEdge وFirefox وSafari؛ قواعد بيانات KeePass ‏(KDBX) وملفات XML؛ ملفات CSV من KeePassXC؛ وملفات التصدير من Bitwarden وLastPass.",
  importReading: "جارٍ قراءة «{file}»…",
  importNeedsService: "يحتاج الاستيراد إلى الخدمة: اتصل بالإنترنت، ثم افتح الخزنة من جديد.",
  importPassword: "كلمة مرور الملف",
  importOpen: "فتح الملف",
  importReadErrors: {
    too_large: "حجم هذا الملف أكبر من 50 ميغابايت. صدّر عناصر أقل في كل مرة.",
    unknown_format: "لا يستطيع Nuvrel قراءة هذا الملف. اختر ملف تصدير من متصفح أو من مدير كلمات مرور.",
    no_header: "ليس في ملف CSV هذا صف عناوين يعرفه Nuvrel. صدّره من جديد مع أسماء أعمدته.",
    damaged: "هذا الملف تالف أو ناقص. صدّره من جديد.",
    password_needed: "هذا الملف محمي بكلمة مرور. أدخلها لفتح الملف.",
    wrong_password: "كلمة المرور هذه لا تفتح هذا الملف.",
    unsupported: "هذا الملف مشفّر أو من إصدار لا يقرؤه Nuvrel. صدّره دون تشفير.",
  },
  importPreviewTitle: "في «{file}»",
  importKinds: { login: "حسابات الدخول", card: "البطاقات", bank: "الحسابات المصرفية" },
  importSkipped: "موجودة في خزنتك، تُتخطّى",
  importUnreadable: "صفوف تتعذّر قراءتها",
  importListSeparator: "، ",
  importNewSections: "أقسام جديدة: {names}",
  importSectionsLeftOut: "تتجاوز حدّ الأقسام الخمسين، فتُحفظ عناصرها دون قسم: {names}",
  importProblemLine: "السطر {line}",
  importReasons: {
    empty: "لا شيء فيه",
    no_name: "بلا اسم ولا عنوان ولا اسم مستخدم",
    too_long: "«{field}» أطول من المسموح",
  },
  importMoreProblems: "…و{count} غيرها.",
  importNothing: "كل ما في هذا الملف موجود في خزنتك.",
  importConfirm: "استيراد العناصر ({count})",
  importOther: "اختيار ملف آخر",
  importSaving: "جارٍ حفظ {saved} من {total}…",
  importProgressLabel: "تقدّم الاستيراد",
  importCancel: "إلغاء",
  importDone: "انتهى الاستيراد: حُفظ {count} من العناصر.",
  importCancelled: "توقّف الاستيراد: حُفظ {saved} من {total}. اختر الملف نفسه مرة أخرى لحفظ الباقي.",
  importFailed: "توقّف الاستيراد بعد {saved} من {total}: {error} اختر الملف نفسه مرة أخرى لحفظ الباقي.",
  importFromEmpty: "هل تنتقل من متصفح أو من مدير كلمات مرور آخر؟",
  importFromEmptyAction: "استيراد كلمات مرورك",
} as const satisfies TextShape<typeof en>;
