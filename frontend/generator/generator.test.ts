import { describe, expect, it } from "vitest";
import {
  canTurnOffSet,
  defaultGeneratorOptions,
  estimateStrength,
  generationOptions,
  loadWordList,
  randomIndex,
  randomPassphrase,
  randomPassword,
  readGeneratorOptions,
  type PassphraseOptions,
  type PasswordOptions,
  type RandomSource,
} from "./index";

/** A fixed-seed generator (mulberry32), so every statistical check below is deterministic. */
function seededSource(seed: number): RandomSource {
  let state = seed >>> 0;
  return (target) => {
    for (let i = 0; i < target.length; i++) {
      state = (state + 0x6d2b79f5) >>> 0;
      let t = state;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      target[i] = (t ^ (t >>> 14)) >>> 0;
    }
  };
}

function scriptedSource(values: readonly number[]): RandomSource {
  let next = 0;
  return (target) => {
    for (let i = 0; i < target.length; i++) target[i] = values[next++] ?? 0;
  };
}

/** The biased way: one draw, reduced modulo n. */
function moduloIndex(n: number, source: RandomSource): number {
  const draw = new Uint32Array(1);
  source(draw);
  return (draw[0] ?? 0) % n;
}

function chiSquare(counts: readonly number[]): number {
  const total = counts.reduce((a, b) => a + b, 0);
  const expected = total / counts.length;
  return counts.reduce((sum, count) => sum + (count - expected) ** 2 / expected, 0);
}

// With 2^32 possible draws, modulo bias for a small n is far below what any sample can show; it shows
// when n is close to 2^32. For n = 3 * 2^30 the modulo version puts half of all draws in the lowest
// third, so the thirds of the range are the buckets: 3 buckets, 2 degrees of freedom.
const third = 2 ** 30;
const n = 3 * third;
const draws = 30_000;
const threshold = 13.82; // chi-square, 2 degrees of freedom, p = 0.001

function bucketCounts(index: (n: number, source: RandomSource) => number, seed: number): number[] {
  const source = seededSource(seed);
  const counts = [0, 0, 0];
  for (let i = 0; i < draws; i++) {
    const bucket = Math.floor(index(n, source) / third);
    counts[bucket] = (counts[bucket] ?? 0) + 1;
  }
  return counts;
}

describe("uniform random index", () => {
  it("passes a chi-square test that the modulo version fails", () => {
    for (const seed of [1, 2, 3]) {
      expect(chiSquare(bucketCounts(randomIndex, seed))).toBeLessThan(threshold);
      expect(chiSquare(bucketCounts(moduloIndex, seed))).toBeGreaterThan(threshold * 100);
    }
  });

  it("is uniform over a small n", () => {
    const source = seededSource(7);
    const counts = new Array<number>(6).fill(0);
    for (let i = 0; i < 60_000; i++) {
      const index = randomIndex(6, source);
      counts[index] = (counts[index] ?? 0) + 1;
    }
    expect(chiSquare(counts)).toBeLessThan(20.52); // 5 degrees of freedom, p = 0.001
  });

  it("draws again above the largest multiple of n", () => {
    expect(randomIndex(n, scriptedSource([n, n + 5, 0xffffffff, 7]))).toBe(7);
    expect(randomIndex(2 ** 32, scriptedSource([0xffffffff]))).toBe(0xffffffff);
    expect(randomIndex(1, scriptedSource([0xffffffff]))).toBe(0);
    expect(randomIndex(10, scriptedSource([4_294_967_295, 4_294_967_289]))).toBe(9);
  });

  it.each([0, -1, 1.5, 2 ** 32 + 1, Number.NaN, Infinity])("refuses n = %d", (bad) => {
    expect(() => randomIndex(bad)).toThrow("max must be an integer in (0, 2^32]");
  });
});

const password = (overrides: Partial<PasswordOptions>): PasswordOptions => ({
  ...defaultGeneratorOptions.password,
  ...overrides,
});

const classes = {
  upper: /[A-Z]/,
  lower: /[a-z]/,
  digits: /[0-9]/,
  symbols: /[!@#$%^&*()\-_=+[\]{};:,.?/~]/,
} as const;
const setNames = ["upper", "lower", "digits", "symbols"] as const;

describe("random password", () => {
  it("with the defaults: 20 characters, every class, no look-alikes", () => {
    for (let i = 0; i < 300; i++) {
      const value = randomPassword(defaultGeneratorOptions.password);
      expect(value).toHaveLength(20);
      for (const pattern of Object.values(classes)) expect(value).toMatch(pattern);
      expect(value).not.toMatch(/[Il1O0o|`'"]/);
    }
  });

  // Every combination of sets, with the look-alikes kept and removed.
  const combinations = Array.from({ length: 15 }, (_, bits) => setNames.filter((_, i) => ((bits + 1) >> i) & 1));
  it.each(combinations.flatMap((sets) => [true, false].map((excludeSimilar) => [sets.join("+"), excludeSimilar])))(
    "sets %s, exclude look-alikes %s: each selected class present, nothing else",
    (joined, excludeSimilar) => {
      const sets = String(joined).split("+");
      const options = password({
        upper: sets.includes("upper"),
        lower: sets.includes("lower"),
        digits: sets.includes("digits"),
        symbols: sets.includes("symbols"),
        excludeSimilar: excludeSimilar === true,
        length: 8,
      });
      for (let i = 0; i < 40; i++) {
        const value = randomPassword(options);
        expect(value).toHaveLength(8);
        for (const name of setNames) {
          if (sets.includes(name)) expect(value).toMatch(classes[name]);
          else expect(value).not.toMatch(classes[name]);
        }
        if (excludeSimilar === true) expect(value).not.toMatch(/[Il1O0o]/);
      }
    },
  );

  it.each([
    [3.6, 8],
    [64.4, 64],
    [100, 64],
    [33.5, 34],
    [Number.NaN, 20],
  ])("length %d gives %d characters", (length, expected) => {
    expect(randomPassword(password({ length }))).toHaveLength(expected);
  });

  it("only digits, length 8: eight digits rated weak", () => {
    const value = randomPassword(password({ upper: false, lower: false, symbols: false, length: 8 }));
    expect(value).toMatch(/^[2-9]{8}$/);
    expect(estimateStrength(value).level).toBe("weak");
  });

  it("refuses no set at all; stored options with every set off still make lower-case values", () => {
    const off = password({ upper: false, lower: false, digits: false, symbols: false });
    expect(() => randomPassword(off)).toThrow("At least one character set must be selected");
    const stored = readGeneratorOptions(JSON.stringify({ password: off }));
    expect(stored.password).toMatchObject({ upper: false, lower: false, digits: false, symbols: false });
    expect(randomPassword(generationOptions(stored).password)).toMatch(/^[a-km-np-z]{20}$/);
  });

  it("the last set that is on cannot be turned off; look-alikes always can", () => {
    const onlyDigits = password({ upper: false, lower: false, symbols: false });
    expect(canTurnOffSet(onlyDigits, "digits")).toBe(false);
    expect(canTurnOffSet(onlyDigits, "upper")).toBe(true);
    expect(canTurnOffSet(password({ upper: false, lower: false }), "digits")).toBe(true);
  });
});

describe("stored options", () => {
  it.each([
    ['{"password":{"length":3.6}}', "password.length", 8],
    ['{"password":{"length":64.4}}', "password.length", 64],
    ['{"password":{"length":"twelve"}}', "password.length", 20],
    ['{"password":{"length":"12"}}', "password.length", 12],
    ['{"passphrase":{"words":10}}', "passphrase.words", 8],
    ['{"passphrase":{"words":"x"}}', "passphrase.words", 5],
    ['{"passphrase":{"words":3.4}}', "passphrase.words", 4],
    ['{"mode":"passphrase"}', "mode", "passphrase"],
    ['{"mode":"words"}', "mode", "password"],
    ["not json", "password.length", 20],
    ["[]", "mode", "password"],
  ])("%s reads %s as %j", (text, path, expected) => {
    const options = readGeneratorOptions(text) as unknown as Record<string, Record<string, unknown>>;
    const [head, tail] = path.split(".") as [string, string | undefined];
    expect(tail === undefined ? options[head] : options[head]?.[tail]).toEqual(expected);
  });
});

const phrase = (overrides: Partial<PassphraseOptions>): PassphraseOptions => ({
  ...defaultGeneratorOptions.passphrase,
  ...overrides,
});

describe("random passphrase", () => {
  it("loads the EFF large list once, in its published order", async () => {
    const words = await loadWordList();
    expect(words).toHaveLength(7776);
    expect([words[0], words[1], words.at(-1)]).toEqual(["abacus", "abdomen", "zoom"]);
    expect(await loadWordList()).toBe(words);
  });

  it.each([
    // Some listed words hold a hyphen ("t-shirt"), so "-" is checked over a list without one.
    [4, "-", false, ["alpha", "beta", "gamma"]],
    [5, ".", true, null],
    [8, "_", false, null],
    [6, " ", true, null],
    [10, "_", false, null],
    [2, "-", true, ["alpha", "beta", "gamma"]],
  ])("%d words joined by %j, capitalised %s", async (count, separator, capitalize, small) => {
    const list = small ?? (await loadWordList());
    const value = randomPassphrase(phrase({ words: count, separator: separator as "-", capitalize }), list);
    const words = value.split(separator);
    expect(words).toHaveLength(Math.min(8, Math.max(4, count)));
    for (const word of words) {
      expect(list).toContain(capitalize ? word.charAt(0).toLowerCase() + word.slice(1) : word);
      expect(word.charAt(0)).toBe(capitalize ? word.charAt(0).toUpperCase() : word.charAt(0).toLowerCase());
    }
  });

  it("with a digit: exactly one word ends with exactly one digit", async () => {
    const list = await loadWordList();
    for (let i = 0; i < 200; i++) {
      const words = randomPassphrase(phrase({ includeDigit: true, separator: "_" }), list).split("_");
      expect(words).toHaveLength(5);
      expect(words.filter((word) => /[0-9]/.test(word))).toHaveLength(1);
      expect(words.filter((word) => /^[a-z-]+[0-9]$/.test(word))).toHaveLength(1);
    }
    expect(randomPassphrase(phrase({}), list)).not.toMatch(/[0-9]/);
  });

  it("draws from the whole list: over many phrases each eighth of it is used about equally", async () => {
    const list = await loadWordList();
    const position = new Map(list.map((word, index) => [word, index]));
    const source = seededSource(11);
    const eighths = new Array<number>(8).fill(0);
    for (let i = 0; i < 400; i++) {
      for (const word of randomPassphrase(phrase({ separator: " " }), list, source).split(" ")) {
        const index = position.get(word) ?? -1;
        expect(index).toBeGreaterThanOrEqual(0);
        eighths[Math.floor((index * 8) / list.length)]! += 1;
      }
    }
    // 2,000 draws: 250 expected in each eighth; a list cut to its first thousand words fills one alone.
    for (const count of eighths) expect(count).toBeGreaterThan(180);
  });

  it("refuses a list of fewer than two words and an unknown separator", () => {
    expect(() => randomPassphrase(phrase({}), ["only"])).toThrow("Wordlist is empty");
    expect(() => randomPassphrase(phrase({ separator: "+" as "-" }), ["a", "b"])).toThrow("Unknown separator");
  });
});

describe("strength estimate", () => {
  // Expected figures worked out by hand from the eight steps (pool, runs, distinct share).
  it.each([
    ["", 0, "empty", 0],
    ["PASSWORD", 1, "weak", 1],
    ["Baghdad", 1, "weak", 1],
    ["PASSWORD!", 2, "medium", 50],
    ["aaaaaaaaaaaa", 1, "weak", 10],
    ["abcdefghijkl", 1, "weak", 31],
    ["12345678", 1, "weak", 1],
    [" ", 1, "weak", 1],
    ["hunter2 hunter2", 3, "strong", 78],
    ["Xk7#qT9!mV2@pL4$", 4, "veryStrong", 105],
    ["كلمة سر قوية جدا", 3, "strong", 78],
    ["سلام١٢٣", 1, "weak", 31],
    ["😀😀😀😀😀😀", 1, "weak", 13],
    ["correct🐴battery🔋staple", 4, "veryStrong", 118],
  ])("%j: score %d, %s, %d bits", (text, score, level, entropy) => {
    expect(estimateStrength(text)).toEqual({ score, level, entropy });
  });
});
