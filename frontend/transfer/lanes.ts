// A few requests in flight at once, in order: the service and the engine answer a handful of parallel
// requests faster than one at a time, and thousands at once only queue up.

/** Runs `work` over `values`, `lanes` at a time; `stop` is asked before each new start. */
export async function inLanes<T, R>(
  values: readonly T[],
  work: (value: T, index: number) => Promise<R>,
  lanes: number,
  stop: () => boolean = () => false,
): Promise<(R | undefined)[]> {
  const results = new Array<R | undefined>(values.length);
  let next = 0;
  const lane = async (): Promise<void> => {
    while (next < values.length && !stop()) {
      const index = next++;
      results[index] = await work(values[index] as T, index);
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, Math.min(lanes, values.length)) }, lane));
  return results;
}
