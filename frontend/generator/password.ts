// Random passwords from the selected character sets, every selected class present.
import type { PasswordOptions } from "../session";
import { randomIndex, systemRandom, type RandomSource } from "./random";

export type CharacterSetName = "upper" | "lower" | "digits" | "symbols";

/** In the order the sets are drawn from: the order changes which characters come out. */
export const characterSets: readonly (readonly [CharacterSetName, string])[] = [
  ["upper", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"],
  ["lower", "abcdefghijklmnopqrstuvwxyz"],
  ["digits", "0123456789"],
  ["symbols", "!@#$%^&*()-_=+[]{};:,.?/~"],
];

export const lookAlikes = "Il1O0o|`'\"";

export const passwordLengthRange = { min: 8, max: 64, fallback: 20 } as const;

/** Any stored length as the generator uses it: rounded and clamped; not a finite number gives 20. */
export function clampPasswordLength(value: unknown): number {
  const number = Number(value);
  if (!Number.isFinite(number)) return passwordLengthRange.fallback;
  return Math.min(passwordLengthRange.max, Math.max(passwordLengthRange.min, Math.round(number)));
}

/** Stored options with every set off still generate: lower case is added, the boxes keep showing them off. */
export function usablePasswordOptions(options: PasswordOptions): PasswordOptions {
  const anySet = options.upper || options.lower || options.digits || options.symbols;
  return anySet ? options : { ...options, lower: true };
}

/** Whether a set's box may be turned off: never the last set that is on. */
export function canTurnOffSet(options: PasswordOptions, set: CharacterSetName): boolean {
  return characterSets.some(([name]) => name !== set && options[name]);
}

/** The selected sets in draw order, each without the look-alikes when they are excluded. */
export function selectedSets(options: PasswordOptions): string[][] {
  const sets = characterSets
    .filter(([name]) => options[name])
    .map(([, chars]) => Array.from(chars).filter((c) => !(options.excludeSimilar && lookAlikes.includes(c))));
  if (sets.length === 0) throw new Error("At least one character set must be selected");
  return sets;
}

function pick(chars: readonly string[], source: RandomSource): string {
  return chars[randomIndex(chars.length, source)] ?? "";
}

export function randomPassword(options: PasswordOptions, source: RandomSource = systemRandom): string {
  const sets = selectedSets(options);
  const length = clampPasswordLength(options.length);
  const all = sets.flat();
  const chars = sets.map((set) => pick(set, source));
  while (chars.length < length) chars.push(pick(all, source));
  for (let i = chars.length - 1; i >= 1; i--) {
    const j = randomIndex(i + 1, source);
    [chars[i], chars[j]] = [chars[j] ?? "", chars[i] ?? ""];
  }
  return chars.join("");
}
