import { resolve } from "node:path";
import { defineConfig } from "vitest/config";
import { testBuildSettings } from "../../../vitest.config.ts";

// The web-view benchmarks: run by scripts/bench only, one file, no time limits of the tests.
export default defineConfig({
  root: resolve(import.meta.dirname, "../../.."),
  define: testBuildSettings,
  test: {
    include: ["tests/e2e/bench/**/*.bench.ts"],
    environment: "node",
    testTimeout: 900_000,
    hookTimeout: 120_000,
  },
});
