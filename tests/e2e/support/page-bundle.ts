// Front-end code for the program's page: bundled into one script, built the way the program's own
// page is, and injected through WebDriver.
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { build, type Rolldown } from "vite";
import { programPath } from "./program";

/** The service origin the program was built with: its page can reach no other. */
export function builtServiceOrigin(): string {
  const cache = readFileSync(resolve(dirname(programPath()), "..", "CMakeCache.txt"), "utf8");
  const origin = cache.match(/^NUVREL_SERVICE_ORIGIN:STRING=(.*)$/m)?.[1];
  if (origin === undefined) throw new Error("no NUVREL_SERVICE_ORIGIN in the build's cache");
  return origin;
}

/** `entry` as one script that sets `window[name]` to the module's exports and returns true. */
export async function pageScript(entry: string, name: string, origin: string): Promise<string> {
  const output = (await build({
    configFile: false,
    logLevel: "silent",
    define: {
      // React reads it; a page has no process.
      "process.env.NODE_ENV": JSON.stringify("production"),
      __NUVREL_CONFIG__: JSON.stringify({
        productName: "Nuvrel",
        version: "0.0.0",
        identifier: "com.nuvrel.desktop",
        serviceOrigin: origin,
      }),
    },
    build: {
      write: false,
      minify: false,
      lib: { entry, formats: ["iife"], name, fileName: () => "page.js" },
    },
  })) as Rolldown.RolldownOutput[];
  const chunk = output[0]?.output.find((file) => file.type === "chunk");
  if (chunk === undefined || chunk.type !== "chunk") throw new Error("the page bundle has no script");
  return `${chunk.code}\nwindow.${name} = ${name}; return true;`;
}
