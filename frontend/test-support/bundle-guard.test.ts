import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { build } from "vite";
import { bundleGuard } from "../../vite-bundle-guard";

const dir = mkdtempSync(join(tmpdir(), "nuvrel-guard-"));
afterAll(() => {
  rmSync(dir, { recursive: true, force: true });
});

function bundle(imported: string): Promise<unknown> {
  const entry = join(dir, `${imported.replace(/[^a-z]/gi, "-")}.ts`);
  writeFileSync(entry, `export * from ${JSON.stringify(resolve(import.meta.dirname, "..", imported))};\n`);
  return build({
    configFile: false,
    logLevel: "silent",
    plugins: [bundleGuard()],
    build: { write: false, minify: false, lib: { entry, formats: ["es"], fileName: () => "page.js" } },
  });
}

describe("the page bundle", () => {
  it.each([
    ["test-support/api-fixtures.ts", "api-fixtures.ts"],
    ["test-support/scripted-http.ts", "scripted-http.ts"],
    ["crypto/encoding.test.ts", "encoding.test.ts"],
  ])(
    "refuses a build that reaches %s",
    async (imported, named) => {
      await expect(bundle(imported)).rejects.toThrow(new RegExp(`test code in the page bundle: .*${named}`));
    },
    30_000,
  );

  it("builds shipped modules", async () => {
    await expect(bundle("crypto/base64.ts")).resolves.toBeDefined();
  }, 30_000);
});
