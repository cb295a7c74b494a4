// The Health view's judgement of 10,000 logins in Node: from the whole vault open (the first complete
// list, which judges each login as it opens it) to every finding, beside that list's own opening of
// the same records in the same run, and against the 1 s goal. The session runs against a scripted service with the real cryptography.
// Run by scripts/bench (never by the tests); asserts nothing about time and writes its figures to
// NUVREL_BENCH_REPORT.
import { expect, it } from "vitest";
import { unlockedSession } from "../../../frontend/test-support/sessions";
import { harness, sealedRecord, testAccount } from "../../../frontend/test-support/test-service";
import { reportLines } from "./figures";

const count = 10_000;
const goalMs = 1000;
const lines = reportLines();

it("judges 10,000 logins once the whole vault is open", async () => {
  const account = await testAccount();
  // Every tenth pair shares a password, every seventh is weak, every fifth is plain HTTP, a third are old.
  const records = await Promise.all(
    Array.from({ length: count }, (_, i) =>
      sealedRecord(
        account.vaultKey,
        {
          name: `Account ${String(i)}`,
          kind: "login",
          username: `user${String(i)}@example.com`,
          password: i % 7 === 0 ? "letmein" : `Strong-${String(i % 10 === 0 ? 1 : i)}-Passphrase-x9!`,
          url: `${i % 5 === 0 ? "http" : "https"}://host${String(i)}.example.com/login`,
        },
        { updatedAt: i % 3 === 0 ? "2023-01-01T00:00:00Z" : "2026-12-01T00:00:00Z" },
      ),
    ),
  );
  const session = await unlockedSession(harness(), account, records, 1);

  const listStart = performance.now();
  expect(await session.items()).toHaveLength(count);
  const listMs = performance.now() - listStart;
  const healthStart = performance.now();
  const report = await session.health();
  const healthMs = performance.now() - healthStart;
  const againStart = performance.now();
  await session.health();
  const againMs = performance.now() - againStart;
  expect(report?.items.length).toBeGreaterThan(0);

  lines.push(
    `health, ${String(count)} logins: all findings ${healthMs.toFixed(0)} ms after the whole vault is open ` +
      `(ratio to the 1 s goal ${(healthMs / goalMs).toFixed(2)}); the list's own opening (and judging) of the same records ` +
      `${listMs.toFixed(0)} ms, ratio ${(healthMs / listMs).toFixed(2)}; judged again with nothing changed ` +
      `${againMs.toFixed(1)} ms`,
  );
});
