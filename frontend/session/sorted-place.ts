// Placing a few new rows in a long sorted list, shared by the session's kept order and the list's
// screen order.

/** Up to this many rows added or gone, each is placed by a binary search; beyond it, sorting again is as quick. */
export const placeEachUpTo = 64;

/** Where `row` goes in `sorted` by `compare`: after every row that does not sort after it, as a merge places it. */
export function placeOf<T>(sorted: readonly T[], row: T, compare: (a: T, b: T) => number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (compare(row, sorted[middle] as T) < 0) high = middle;
    else low = middle + 1;
  }
  return low;
}
