// The open vault's memory in Node, where the heap can be read after a full collection: what the
// opened list keeps beside the sealed records it came from, and the heap over 200 forced syncs
// that each bring one item changed elsewhere, followed by a list and the Health findings as the
// vault screen asks for them. The session runs against a scripted service with the real
// cryptography. Run by scripts/bench (never by the tests); asserts nothing about memory and writes
// its figures to NUVREL_BENCH_REPORT.
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { expect, it } from "vitest";
import { createVaultSession } from "../../../frontend/session/session";
import {
  deviceId,
  email,
  harness,
  ok,
  password,
  routes,
  sealedRecord,
  testAccount,
  token,
} from "../../../frontend/test-support/test-service";
import { mib, ratio, reportLines } from "./figures";

const count = 10_000;
const syncs = Number(process.env.NUVREL_BENCH_SYNC_CYCLES ?? "200");
const growthGoal = 2;
const lines = reportLines();

setFlagsFromString("--expose-gc");
const collect = runInNewContext("gc") as () => void;
/** The heap in KiB once everything unreachable is gone. */
function heapKib(): number {
  collect();
  collect();
  return process.memoryUsage().heapUsed / 1024;
}

const login = (n: number) => ({
  name: `Account ${String(n)}`,
  kind: "login",
  username: `user${String(n)}@example.com`,
  password: `Strong-${String(n)}-Passphrase-x9!`,
  url: `https://host${String(n)}.example.com/login`,
});

it("keeps the open vault's memory flat over forced syncs", { timeout: 600_000 }, async () => {
  const account = await testAccount();
  const emptyKib = heapKib();
  const records = await Promise.all(Array.from({ length: count }, (_, n) => sealedRecord(account.vaultKey, login(n))));
  const edited = records[0];
  if (edited === undefined) throw new Error("no records");
  const h = harness();
  h.store.session = { token, email, deviceId };
  h.service
    .answer(routes.vaultKey, ok(account.vaultKeyRecord), ok(account.vaultKeyRecord))
    .answer(routes.items, ok({ items: records, revision: 1 }));
  // Unlocked by hand: the heap is read between the session's start and its unlock.
  const session = createVaultSession(h.deps);
  await session.ready();
  // The sealed records as the service sends them: what the list and findings are set against.
  const recordsKib = heapKib() - emptyKib;
  expect((await session.unlock(password)).status.state).toBe("unlocked");
  const openKib = heapKib();
  expect(await session.items()).toHaveLength(count);
  const listKib = heapKib() - openKib;
  expect(await session.health()).not.toBeNull();
  const listedKib = heapKib();
  const healthKib = listedKib - openKib - listKib;

  const readings: number[] = [];
  for (let n = 0; n < syncs; n++) {
    const change = await sealedRecord(
      account.vaultKey,
      { ...login(0), name: `Edited elsewhere ${String(n)}` },
      {
        id: edited.id,
        version: n + 2,
        revision: n + 2,
        updatedAt: new Date(Date.UTC(2026, 11, 2, 0, 0, n)).toISOString(),
      },
    );
    h.service.answer(routes.sync, ok({ changes: [change], revision: n + 2, more: false, reset: false }));
    expect((await session.sync(true)).error).toBeUndefined();
    const rows = await session.items();
    expect(rows.some((row) => row.name === `Edited elsewhere ${String(n)}`)).toBe(true);
    await session.health();
    if ((n + 1) % 50 === 0) readings.push(heapKib());
  }
  const afterKib = readings.at(-1) ?? listedKib;
  const growth = (afterKib / listedKib - 1) * 100;
  const perItem = (kib: number) => `${((kib * 1024) / count).toFixed(0)} bytes`;
  lines.push(
    `open vault's memory, ${String(count)} logins, Node heap after collection:`,
    `  kept per item beside the sealed records (${perItem(recordsKib)} each): the opened list, each login judged for ` +
      `Health as it opens, ${perItem(listKib)}, ratio ${ratio(listKib / recordsKib)}; the findings made from them ${perItem(healthKib)}, ratio ${ratio(healthKib / recordsKib)}`,
    `  over ${String(syncs)} forced syncs, each with one item changed elsewhere, a list and the findings: ` +
      `${mib(listedKib)} → ${mib(afterKib)} (every 50: ${readings.map(mib).join(", ")}), growth ${growth.toFixed(2)} %, ` +
      `against ${String(growthGoal)} %: ${ratio(growth / growthGoal)}`,
  );
});
