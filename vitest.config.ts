import { defineConfig } from "vitest/config";

// Tests see fixed build settings; the service origin is one no test ever reaches.
export const testBuildSettings = {
  __NUVREL_CONFIG__: JSON.stringify({
    productName: "Nuvrel",
    version: "0.10.7",
    identifier: "com.nuvrel.desktop",
    serviceOrigin: "https://service.test",
  }),
};

export default defineConfig({
  define: testBuildSettings,
  test: {
    include: ["frontend/**/*.test.{ts,tsx}"],
    environment: "node",
  },
});
