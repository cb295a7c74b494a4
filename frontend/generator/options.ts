// The generator's stored options ("nuvrel.generator") are read and written by the local settings;
// this is what generation makes of them.
import type { GeneratorOptions } from "../session";
import { usablePasswordOptions } from "./password";

export { defaultGeneratorOptions, readGeneratorOptions } from "../session";
export type { GeneratorOptions, PassphraseOptions, PasswordOptions, Separator } from "../session";

/** The options generation runs with: stored options with no set on gain lower case. */
export function generationOptions(options: GeneratorOptions): GeneratorOptions {
  return { ...options, password: usablePasswordOptions(options.password) };
}
