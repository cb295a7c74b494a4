import { defineConfig } from "vitest/config";
import { testBuildSettings } from "./vitest.config.ts";

// Tests of the built program and pages: real browsers, the real host, the reference service.
export default defineConfig({
  define: testBuildSettings,
  test: {
    include: ["tests/e2e/**/*.e2e.ts"],
    environment: "node",
    testTimeout: 120_000,
    hookTimeout: 180_000,
    fileParallelism: false,
  },
});
