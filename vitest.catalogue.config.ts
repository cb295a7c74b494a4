import { defineConfig } from "vitest/config";

// `make catalogue`: renders every registered screen state to build/catalogue.
export default defineConfig({
  test: {
    include: ["tests/catalogue/catalogue.run.ts"],
    environment: "node",
    testTimeout: 900_000,
  },
});
