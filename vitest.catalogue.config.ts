import { defineConfig } from "vitest/config";

// `make catalogue`: renders every registered screen state to build/catalogue.
export default defineConfig({
  test: {
    include: ["tests/catalogue/catalogue.run.ts"],
    environment: "node",
    // A busy machine takes about a minute per state (eight pictures and their axe checks).
    testTimeout: 3_600_000,
  },
});
