import type { TextShape } from "../shape";
import type { exportTexts as en } from "../en/export";

export const exportTexts = {
  exportTitle: "التصدير",
  exportDesc: "احفظ نسخة من خزنتك في ملف، للاحتفاظ بها أو لنقلها إلى برنامج آخر.",
  exportFormat: "الصيغة",
  exportEncrypted: "مشفّر (موصى به)",
  exportEncryptedDesc: "ملف Nuvrel مقفل بكلمة مرور للملف تختارها أنت. يستطيع Nuvrel استيراده مجدداً.",
  exportCsv: "CSV غير مشفّر",
  exportCsvDesc: "الأسماء والعناوين وأسماء المستخدمين وكلمات المرور والملاحظات، بالشكل الذي تستعمله متصفحات الويب.",
  exportJson: "JSON غير مشفّر",
  exportJsonDesc: "كل حقول كل عنصر، مع قسمه.",
  exportPlainWarning:
    "الملف غير المشفّر بلا حماية: كل من يحصل عليه يستطيع قراءة كل كلمات المرور فيه. احفظه في مكان آمن واحذفه حين لا تعود بحاجة إليه.",
  exportShared: "تضمين العناصر المشتركة",
  exportSharedDesc: "عناصر المجموعات المشتركة معك. من دون هذا الخيار تُحفظ عناصرك أنت فقط.",
  exportFilePassword: "كلمة مرور الملف",
  exportFileRepeat: "أعد إدخال كلمة مرور الملف",
  exportFileHint: "8 أحرف على الأقل. لا يُفتح الملف من دونها، ولا يستطيع Nuvrel استعادتها.",
  exportMismatch: "كلمتا مرور الملف غير متطابقتين.",
  exportTooShort: "تحتاج كلمة مرور الملف إلى 8 أحرف على الأقل.",
  exportMasterRequired: "أدخل كلمة المرور الرئيسية للتصدير.",
  exportSubmit: "تصدير…",
  exportPreparing: "جارٍ تجهيز الملف…",
  exportSaved: "العناصر المحفوظة: {count}. مكان الملف:",
  exportCancelled: "أُلغي التصدير، ولم يُحفظ شيء.",
  exportSaveFailed: "تعذّر حفظ الملف. اختر مكاناً آخر وحاول مجدداً.",
  exportUnreadable: "تعذّرت قراءة بعض العناصر، فلم يُحفظ شيء. زامن الخزنة وحاول مجدداً.",
  exportNeedsProgram: "حفظ الملفات يحتاج إلى برنامج Nuvrel لسطح المكتب.",
} as const satisfies TextShape<typeof en>;
