// Generator speed: 10,000 passwords and 10,000 passphrases with the default options, time per value,
// beside the cost of drawing the same number of 32-bit values from the system's generator one call
// per value.
// Run by scripts/bench (never by the tests); asserts nothing about time and writes its figures to
// NUVREL_BENCH_REPORT.
import { writeFileSync } from "node:fs";
import { it } from "vitest";
import {
  defaultGeneratorOptions,
  loadWordList,
  randomPassphrase,
  randomPassword,
  systemRandom,
  type RandomSource,
} from "../../../frontend/generator";

const count = 10_000;

function counting(): { source: RandomSource; draws: () => number } {
  let draws = 0;
  return {
    source: (target) => {
      draws += target.length;
      systemRandom(target);
    },
    draws: () => draws,
  };
}

function timed(run: () => void): number {
  const start = performance.now();
  run();
  return performance.now() - start;
}

function bareDraws(draws: number): number {
  const one = new Uint32Array(1);
  return timed(() => {
    for (let i = 0; i < draws; i++) crypto.getRandomValues(one);
  });
}

it("generates passwords and passphrases", async () => {
  const reportPath = process.env.NUVREL_BENCH_REPORT;
  if (reportPath === undefined) throw new Error("NUVREL_BENCH_REPORT is not set");
  const words = await loadWordList();
  // One warm-up round each, so the figures leave out compilation.
  randomPassword(defaultGeneratorOptions.password);
  randomPassphrase(defaultGeneratorOptions.passphrase, words);

  const passwords = counting();
  const passwordMs = timed(() => {
    for (let i = 0; i < count; i++) randomPassword(defaultGeneratorOptions.password, passwords.source);
  });
  const passphrases = counting();
  const passphraseMs = timed(() => {
    for (let i = 0; i < count; i++) randomPassphrase(defaultGeneratorOptions.passphrase, words, passphrases.source);
  });
  const passwordDrawsMs = bareDraws(passwords.draws());
  const passphraseDrawsMs = bareDraws(passphrases.draws());

  const perValue = (ms: number) => ((ms * 1000) / count).toFixed(1);
  const lines = [
    `generator, ${String(count)} passwords (20 characters): ${perValue(passwordMs)} µs each; ` +
      `the same ${String(passwords.draws())} draws one call each ${perValue(passwordDrawsMs)} µs per value; ` +
      `ratio ${(passwordMs / passwordDrawsMs).toFixed(2)}`,
    `generator, ${String(count)} passphrases (5 words): ${perValue(passphraseMs)} µs each; ` +
      `the same ${String(passphrases.draws())} draws one call each ${perValue(passphraseDrawsMs)} µs per value; ` +
      `ratio ${(passphraseMs / passphraseDrawsMs).toFixed(2)}`,
  ];
  writeFileSync(reportPath, lines.join("\n") + "\n");
});
