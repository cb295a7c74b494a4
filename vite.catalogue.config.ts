import { resolve } from "node:path";
import { defineConfig } from "vite";
import { staticFiles } from "./vite.assets.ts";
import { testBuildSettings } from "./vitest.config.ts";

// The screen catalogue's page: the real shell and screens against scripted sessions, built like the program.
export default defineConfig({
  root: resolve(import.meta.dirname, "tests/catalogue/page"),
  publicDir: false as const,
  base: "/",
  define: testBuildSettings,
  plugins: [staticFiles()],
  logLevel: "error",
  build: {
    outDir: resolve(import.meta.dirname, "build/catalogue-page"),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
  },
});
