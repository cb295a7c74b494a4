// Argon2id in the real program: the host's kdf_argon2id command and the page's WebAssembly build give
// the same bytes for the same password, salt and work factor, across the bounds and across the forms
// a password may be typed in; and the host refuses what the page refuses, in the same words.
import { randomBytes } from "node:crypto";
import { resolve } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { minKdfParams, maxKdfParams, type KdfParams } from "../../frontend/crypto/kdf";
import { freshUserDirs, requireDisplay, programPath } from "./support/program";
import { builtServiceOrigin, pageScript } from "./support/page-bundle";
import { WebDriver, type Session } from "./support/webdriver";
import type { KdfCase, KdfOutcome } from "./kdf-routes.page";

type Json = NonNullable<Parameters<Session["executeAsync"]>[1]>[number];

let driver: WebDriver | undefined;
let page: Session | undefined;

beforeAll(async () => {
  requireDisplay();
  const script = await pageScript(
    resolve(import.meta.dirname, "kdf-routes.page.ts"),
    "NuvrelKdf",
    builtServiceOrigin(),
  );
  driver = await WebDriver.start(freshUserDirs());
  page = await driver.newSession(programPath());
  await driver.request("POST", `/session/${page.id}/timeouts`, { script: 600_000 });
  await page.executeAsync(
    "const done = arguments[0]; (function poll() { document.readyState === 'complete' ? done(true) : setTimeout(poll, 50); })();",
  );
  await page.execute(script);
  expect(await page.execute("return window.NuvrelKdf.isHost();")).toBe(true);
});

afterAll(async () => {
  await page?.close().catch(() => undefined);
  driver?.stop();
});

async function inPage<T>(name: "both" | "refusals", argument: readonly (KdfCase | KdfParams)[]): Promise<T> {
  if (page === undefined) throw new Error("the program did not start");
  const outcome = (await page.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.NuvrelKdf[arguments[0]](arguments[1]).then((value) => done({ value }), (error) => done({ thrown: String(error && error.message || error) }));`,
    [name, argument as unknown as Json],
  )) as { value?: T; thrown?: string };
  if (outcome.thrown !== undefined) throw new Error(`${name} in the page: ${outcome.thrown}`);
  return outcome.value as T;
}

// Letters a password may hold: ASCII, Arabic, forms that NFKC folds (ligatures, full-width digits,
// Arabic presentation forms, the angstrom sign), a combining accent, and characters beyond the BMP.
const alphabet = [
  ...Array.from("abcXYZ019 !~"),
  ...Array.from("\u0633\u0644\u0627\u0645\u0643"),
  ...Array.from("\uFB01\uFF11\uFF21\uFEFB\u212B"),
  "e\u0301",
  "\u{1F510}",
  "\u{20BB7}",
];

function randomPassword(): string {
  const length = 1 + (randomBytes(1).readUInt8(0) % 20);
  return Array.from(randomBytes(length), (byte) => alphabet[byte % alphabet.length] ?? "").join("");
}

// The bounds and the values beside them, with every lane count.
const works: KdfParams[] = [
  { ...minKdfParams },
  { memoryKib: minKdfParams.memoryKib + 1, iterations: 3, parallelism: 1 },
  { memoryKib: minKdfParams.memoryKib, iterations: maxKdfParams.iterations, parallelism: 1 },
  { memoryKib: minKdfParams.memoryKib, iterations: 2, parallelism: 2 },
  { memoryKib: minKdfParams.memoryKib + 8, iterations: 2, parallelism: 3 },
  { memoryKib: minKdfParams.memoryKib, iterations: 2, parallelism: maxKdfParams.parallelism },
  { memoryKib: 65536, iterations: 3, parallelism: 1 },
];

it("derives the same tag through the host as through the WebAssembly build", { timeout: 600_000 }, async () => {
  const fixed: KdfCase[] = [
    // NFKC folds each of these onto a plain form; both routes must see the folded bytes.
    {
      password: "\uFB01\uFF11\uFF12\uFF13",
      saltHex: Buffer.from("nuvrel-kat-salt1").toString("hex"),
      params: { ...minKdfParams },
    },
    { password: "cafe\u0301", saltHex: Buffer.from("nuvrel-kat-salt1").toString("hex"), params: { ...minKdfParams } },
  ];
  const random: KdfCase[] = works.flatMap((params) =>
    [0, 1].map(() => ({ password: randomPassword(), saltHex: randomBytes(16).toString("hex"), params })),
  );
  const cases = [...fixed, ...random];
  const outcomes = await inPage<{ host: KdfOutcome; wasm: KdfOutcome }[]>("both", cases);
  expect(outcomes.map((o) => [o.host.route, o.wasm.route])).toEqual(cases.map(() => ["host", "wasm"]));
  for (const [i, outcome] of outcomes.entries()) {
    expect(outcome.host.tagHex, JSON.stringify(cases[i])).toBe(outcome.wasm.tagHex);
  }
  // Made by Debian's `argon2` from the folded forms "fi123" and "café".
  expect(outcomes.slice(0, 2).map((o) => o.host.tagHex)).toEqual([
    "36e24a630485434d54d4a2c868b0a4578804abb5689c320621e0483e00ca621f",
    "fc8b8fd7856cc3a8804a2048ffe42bf2e35d1405f887f85bb38bd86cf24f3af9",
  ]);
});

it("refuses out-of-bounds work in the host with the page's own words, before deriving", async () => {
  const rows = await inPage<{ host: string; page: string }[]>("refusals", [
    { ...minKdfParams, memoryKib: minKdfParams.memoryKib - 1 },
    { ...minKdfParams, memoryKib: 2 ** 40 },
    { ...minKdfParams, iterations: maxKdfParams.iterations + 1 },
    { ...minKdfParams, parallelism: 0 },
    { ...minKdfParams, memoryKib: 19456.5 },
  ]);
  for (const row of rows) {
    expect(row.page).toMatch(/^KDF parameter "\w+" is out of range, got /);
    expect(row.host).toBe(row.page);
  }
});
