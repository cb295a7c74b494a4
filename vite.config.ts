import { resolve } from "node:path";
import { defineConfig } from "vite";
import { scriptSizeReport, staticFiles } from "./vite.assets.ts";
import { bundleGuard } from "./vite-bundle-guard.ts";

// Build settings come from the host's CMake cache so both halves agree; a build without them is refused.
function buildSetting(name: string): string {
  const value = process.env[name];
  if (value === undefined || value === "") {
    throw new Error(`${name} is not set: build the front end through CMake (make run / make test)`);
  }
  return value;
}

export default defineConfig({
  root: resolve(import.meta.dirname, "frontend/assets"),
  publicDir: false as const,
  base: "/",
  define: {
    __NUVREL_CONFIG__: JSON.stringify({
      productName: buildSetting("NUVREL_PRODUCT_NAME"),
      version: buildSetting("NUVREL_VERSION"),
      identifier: buildSetting("NUVREL_IDENTIFIER"),
      serviceOrigin: buildSetting("NUVREL_SERVICE_ORIGIN"),
    }),
  },
  plugins: [staticFiles(), bundleGuard(), scriptSizeReport()],
  build: {
    outDir: process.env.NUVREL_DIST_DIR ?? resolve(import.meta.dirname, "dist"),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rolldownOptions: {
      output: {
        entryFileNames: "app.js",
        assetFileNames: (asset: { names?: string[] }) =>
          asset.names?.some((n) => n.endsWith(".css")) ? "app.css" : "[name][extname]",
        codeSplitting: false,
        // An all-ASCII script is kept by the engine at one byte a character instead of two.
        charset: "ascii",
      },
    },
  },
});
