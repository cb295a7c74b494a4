// Arabic keyboards type Arabic-Indic (U+0660–0669) or Eastern Arabic-Indic (U+06F0–06F9) digits; wherever
// digits are expected they mean 0–9, and the service only knows 0–9.
const arabicIndic = /[\u0660-\u0669\u06f0-\u06f9]/g;

/** The text with every Arabic-Indic digit read as its digit 0–9; everything else unchanged. */
export function westernDigits(text: string): string {
  return text.replace(arabicIndic, (digit) => String((digit.codePointAt(0) ?? 0) & 0xf));
}
