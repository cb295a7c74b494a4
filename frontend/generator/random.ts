// The one source of randomness for generated values: uniform indices by rejection sampling.

/** Fills the array with random 32-bit values; the system's secure generator unless a test gives another. */
export type RandomSource = (target: Uint32Array<ArrayBuffer>) => void;

// One call to the system generator costs far more than the values it returns, so values are taken
// in blocks; each is wiped from the block as it is handed out.
const pool = new Uint32Array(256);
let poolNext = pool.length;

export const systemRandom: RandomSource = (target) => {
  for (let i = 0; i < target.length; i++) {
    if (poolNext === pool.length) {
      crypto.getRandomValues(pool);
      poolNext = 0;
    }
    target[i] = pool[poolNext] ?? 0;
    pool[poolNext++] = 0;
  }
};

const range = 2 ** 32;
const draw = new Uint32Array(1);

/** A uniformly chosen integer in 0..n-1, n an integer in 1..2^32; no modulo bias. */
export function randomIndex(n: number, source: RandomSource = systemRandom): number {
  if (!Number.isInteger(n) || n < 1 || n > range) throw new RangeError("max must be an integer in (0, 2^32]");
  // Values at or above the largest multiple of n would favour the low indices, so they are drawn again.
  const limit = Math.floor(range / n) * n;
  for (;;) {
    source(draw);
    const value = draw[0] ?? 0;
    draw[0] = 0;
    if (value < limit) return value % n;
  }
}
