import { defineConfig } from "vitest/config";

export default defineConfig({
  define: {
    __NUVREL_CONFIG__: JSON.stringify({
      productName: "Nuvrel",
      version: "0.10.7",
      identifier: "com.nuvrel.desktop",
      serviceOrigin: "https://service.test",
    }),
  },
  test: {
    include: ["frontend/**/*.test.{ts,tsx}"],
    environment: "node",
  },
});
