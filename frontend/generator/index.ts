// Passwords and passphrases made on the device, and their strength.
export { randomIndex, systemRandom, type RandomSource } from "./random";
export {
  canTurnOffSet,
  characterSets,
  clampPasswordLength,
  lookAlikes,
  passwordLengthRange,
  randomPassword,
  selectedSets,
  usablePasswordOptions,
  type CharacterSetName,
} from "./password";
export { clampWordCount, loadWordList, passphraseWordsRange, randomPassphrase } from "./passphrase";
export { commonPasswords, estimateStrength, type Strength, type StrengthLevel, type StrengthScore } from "./strength";
export {
  defaultGeneratorOptions,
  generationOptions,
  readGeneratorOptions,
  type GeneratorOptions,
  type PassphraseOptions,
  type PasswordOptions,
  type Separator,
} from "./options";
