import { defineConfig } from "vitest/config";

// `make catalogue`: renders every registered screen state to build/catalogue.
export default defineConfig({
  test: {
    include: ["tests/catalogue/catalogue.run.ts"],
    environment: "node",
    // Hundreds of pictures: a loaded machine takes several seconds for each.
    testTimeout: 3_600_000,
  },
});
