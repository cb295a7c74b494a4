// A quick strength estimate from length, character pool, repeats and runs; used by the generator
// and by the sign-up screen for the master password.

export type StrengthLevel = "empty" | "weak" | "medium" | "strong" | "veryStrong";
export type StrengthScore = 0 | 1 | 2 | 3 | 4;

export interface Strength {
  readonly score: StrengthScore;
  readonly level: StrengthLevel;
  /** Bits, rounded to a whole number. */
  readonly entropy: number;
}

const levels: readonly StrengthLevel[] = ["empty", "weak", "medium", "strong", "veryStrong"];

export const commonPasswords: ReadonlySet<string> = new Set([
  "123456",
  "12345678",
  "123456789",
  "1234567890",
  "password",
  "password1",
  "qwerty",
  "qwerty123",
  "111111",
  "000000",
  "abc123",
  "iloveyou",
  "admin",
  "welcome",
  "letmein",
  "baghdad",
  "iraq123",
  "11223344",
  "123123",
  "987654321",
  "passw0rd",
  "nuvrel",
]);

function poolSize(codePoints: readonly string[]): number {
  let lower = false;
  let upper = false;
  let digit = false;
  let arabic = false;
  let other = false;
  let space = false;
  for (const c of codePoints) {
    const code = c.codePointAt(0) ?? 0;
    if (c >= "a" && c <= "z") lower = true;
    else if (c >= "A" && c <= "Z") upper = true;
    else if (c >= "0" && c <= "9") digit = true;
    else if (code >= 0x600 && code <= 0x6ff) arabic = true;
    else if (/^\s$/u.test(c)) space = true;
    else other = true;
  }
  return (
    (lower ? 26 : 0) + (upper ? 26 : 0) + (digit ? 10 : 0) + (arabic ? 36 : 0) + (other ? 33 : 0) + (space ? 1 : 0)
  );
}

/** Neighbouring UTF-16 units that repeat or step by one ("aa", "ab", "21"). */
function sequenceCount(text: string): number {
  let count = 0;
  for (let i = 1; i < text.length; i++) {
    if (Math.abs(text.charCodeAt(i) - text.charCodeAt(i - 1)) <= 1) count++;
  }
  return count;
}

function scoreFor(entropy: number): StrengthScore {
  if (entropy <= 0) return 0;
  if (entropy < 45) return 1;
  if (entropy < 65) return 2;
  if (entropy < 90) return 3;
  return 4;
}

export function estimateStrength(text: string): Strength {
  if (text === "") return { score: 0, level: "empty", entropy: 0 };
  if (commonPasswords.has(text.toLowerCase())) return { score: 1, level: "weak", entropy: 1 };
  const codePoints = Array.from(text);
  const n = codePoints.length;
  const unique = new Set(codePoints).size / n;
  let entropy = Math.max(1, n - 0.5 * sequenceCount(text)) * Math.log2(Math.max(poolSize(codePoints), 2));
  if (unique < 0.5) entropy *= unique + 0.25;
  const score = scoreFor(entropy);
  return { score, level: levels[score] ?? "empty", entropy: Math.round(entropy) };
}
