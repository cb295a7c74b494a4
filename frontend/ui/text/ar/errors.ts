import type { TextShape } from "../shape";
import type { errors as en } from "../en/errors";

export const errors = {
  errors: {
    copy_failed: "تعذّر النسخ.",
    not_found: "لم يعد العنصر موجوداً.",
    invalid_credentials: "البريد أو كلمة المرور غير صحيحة.",
    email_unverified: "أكّد بريدك الإلكتروني أولاً من الرسالة التي أرسلناها.",
    account_suspended: "هذا الحساب موقوف.",
    rate_limited: "محاولات كثيرة. انتظر قليلاً.",
    invalid_second_factor: "الرمز غير صحيح.",
    ticket_expired: "انتهت مهلة الخطوة الثانية. سجّل الدخول من جديد.",
    wrong_password: "كلمة المرور الرئيسية غير صحيحة.",
    vault_setup_required: "أكمل إعداد خزنتك من {website} أولاً.",
    invalid_pin: "رمز PIN غير صحيح.",
    pin_locked: "أُوقف رمز PIN بعد محاولات خاطئة كثيرة. استعمل كلمة المرور الرئيسية.",
    signed_out: "انتهت الجلسة. سجّل الدخول من جديد.",
    network: "تعذّر الاتصال بالخادم. تحقق من الإنترنت.",
    version_conflict: "تغيّر هذا العنصر من جهاز آخر.",
    offline: "أنت غير متصل: التعديل يحتاج إلى الاتصال.",
    hello_unavailable: "Windows Hello غير مُعدّ على هذا الحاسوب.",
    hello_cancelled: "أُلغي التحقق بـ Windows Hello.",
    read_only: "لديك صلاحية القراءة فقط في هذه الخزنة.",
    hello_off:
      "توقف Windows Hello على هذا الحاسوب (أُوقف أو تغيّر مفتاحه). استعمل كلمة المرور الرئيسية، ثم فعّله من جديد إن أردت.",
    busy: "انتظر حتى تنتهي العملية الحالية.",
    error: "حدث خطأ. حاول مجدداً.",
  },
} as const satisfies TextShape<typeof en>;
