// What a test file opens once for all its tests (a service, a page in Chromium, the program) and closes after them.
import { afterAll, beforeAll } from "vitest";

/**
 * Opens with `open` before the file's tests and closes what it opened after them. The answer stands for what was
 * opened: its members are read as the tests run, after the opening.
 */
export function openForTheFile<T extends { close(): Promise<void> }>(open: () => Promise<T>, timeoutMs = 300_000): T {
  let opened: T | undefined;
  beforeAll(async () => {
    opened = await open();
  }, timeoutMs);
  afterAll(async () => {
    await opened?.close();
  });
  return new Proxy({} as T, {
    get(_target, member) {
      if (opened === undefined) throw new Error("read before the file's tests, or its opening failed");
      return Reflect.get(opened, member) as unknown;
    },
  });
}
