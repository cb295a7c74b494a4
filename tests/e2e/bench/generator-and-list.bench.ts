// Generator speed: 10,000 passwords and 10,000 passphrases with the default options, time per value,
// beside the cost of drawing the same number of 32-bit values from the system's generator one call
// per value.
// And the vault list with 10,000 items: one keystroke's filtering beside a full sort of the same rows
// (done once per load, never per keystroke) and against one 60 Hz frame.
// Run by scripts/bench (never by the tests); asserts nothing about time and writes its figures to
// NUVREL_BENCH_REPORT.
import { it } from "vitest";
import {
  defaultGeneratorOptions,
  loadWordList,
  randomPassphrase,
  randomPassword,
  systemRandom,
  type RandomSource,
} from "../../../frontend/generator";
import { filterRows, listCollator, prepareRows, searchQuery, sortRows } from "../../../frontend/items";
import type { ItemSummary } from "../../../frontend/session";
import { summaryOf } from "../../../frontend/test-support/summaries";
import { reportLines } from "./figures";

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

const lines = reportLines();

it("generates passwords and passphrases", async () => {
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
  lines.push(
    `generator, ${String(count)} passwords (20 characters): ${perValue(passwordMs)} µs each; ` +
      `the same ${String(passwords.draws())} draws one call each ${perValue(passwordDrawsMs)} µs per value; ` +
      `ratio ${(passwordMs / passwordDrawsMs).toFixed(2)}`,
    `generator, ${String(count)} passphrases (5 words): ${perValue(passphraseMs)} µs each; ` +
      `the same ${String(passphrases.draws())} draws one call each ${perValue(passphraseDrawsMs)} µs per value; ` +
      `ratio ${(passphraseMs / passphraseDrawsMs).toFixed(2)}`,
  );
});

it("filters 10,000 list rows per keystroke", () => {
  const summaries: ItemSummary[] = Array.from({ length: count }, (_, i) =>
    summaryOf({
      id: `id-${String(i)}`,
      name: `Account ${String((i * 7919) % count)}`,
      kind: (["login", "card", "bank"] as const)[i % 3] ?? "login",
      subtitle: `user${String(i)}@example.com`,
      url: `https://host${String(i)}.example.com/login`,
      favorite: i % 10 === 0,
      updatedAt: new Date(1_700_000_000_000 + i * 60_000).toISOString(),
    }),
  );
  const collator = listCollator("en");
  const rows = prepareRows(summaries, "en");
  let sorted = sortRows(rows, "default", collator);
  const sortMs = timed(() => {
    sorted = sortRows(rows, "default", collator);
  });
  const typed = "host12.exa";
  const keystrokes = Array.from(typed, (_, i) => searchQuery(typed.slice(0, i + 1), "en"));
  const rounds = 20;
  const filterMs =
    timed(() => {
      for (let r = 0; r < rounds; r++)
        for (const query of keystrokes) filterRows(sorted, { section: "all", kind: "login", query });
    }) /
    (rounds * keystrokes.length);
  lines.push(
    `vault list, ${String(count)} items: one keystroke filters in ${filterMs.toFixed(2)} ms ` +
      `(${(filterMs / (1000 / 60)).toFixed(3)} of a 60 Hz frame); a full sort takes ${sortMs.toFixed(1)} ms; ` +
      `ratio ${(filterMs / sortMs).toFixed(3)}`,
  );
});
