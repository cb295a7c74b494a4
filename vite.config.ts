import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { defineConfig, type Plugin } from "vite";
import { bundleGuard } from "./vite-bundle-guard.ts";

// Build settings come from the host's CMake cache so both halves agree; a build without them is refused.
function buildSetting(name: string): string {
  const value = process.env[name];
  if (value === undefined || value === "") {
    throw new Error(`${name} is not set: build the front end through CMake (make run / make test)`);
  }
  return value;
}

const fontFiles = [
  ...["arabic", "latin", "latin-ext"].flatMap((range) =>
    [400, 500, 600, 700].map((weight) => ({
      pkg: "@fontsource/ibm-plex-sans-arabic",
      file: `ibm-plex-sans-arabic-${range}-${weight}-normal.woff2`,
    })),
  ),
  ...["latin", "latin-ext"].flatMap((range) =>
    [400, 500].map((weight) => ({
      pkg: "@fontsource/jetbrains-mono",
      file: `jetbrains-mono-${range}-${weight}-normal.woff2`,
    })),
  ),
];

// Fonts and the logo are emitted under fixed names; the style sheet refers to them by absolute path.
function staticFiles(): Plugin {
  return {
    name: "nuvrel-static-files",
    apply: "build",
    generateBundle() {
      for (const { pkg, file } of fontFiles) {
        this.emitFile({
          type: "asset",
          fileName: `fonts/${file}`,
          source: readFileSync(resolve(import.meta.dirname, "node_modules", pkg, "files", file)),
        });
      }
      this.emitFile({
        type: "asset",
        fileName: "logo.svg",
        source: readFileSync(resolve(import.meta.dirname, "frontend/assets/logo.svg")),
      });
    },
    // The page is served from our own origin; CORS mode on the script tag only adds failure modes.
    transformIndexHtml(html) {
      return html.replace(/ crossorigin/g, "");
    },
  };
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
  plugins: [staticFiles(), bundleGuard()],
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
      },
    },
  },
});
