// The files the page refers to by fixed absolute names: the shipped fonts and the logo.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { Plugin } from "vite";

const fontFiles = [
  ...["arabic", "latin", "latin-ext"].flatMap((range) =>
    [400, 500, 600, 700].map((weight) => ({
      pkg: "@fontsource/ibm-plex-sans-arabic",
      file: `ibm-plex-sans-arabic-${range}-${String(weight)}-normal.woff2`,
    })),
  ),
  ...["latin", "latin-ext"].flatMap((range) =>
    [400, 500].map((weight) => ({
      pkg: "@fontsource/jetbrains-mono",
      file: `jetbrains-mono-${range}-${String(weight)}-normal.woff2`,
    })),
  ),
];

// Fonts and the logo are emitted under fixed names; the style sheet refers to them by absolute path.
export function staticFiles(): Plugin {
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
