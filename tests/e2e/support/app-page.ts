// The program's page built for a plain browser against a running service, served on a local port.
import { createReadStream, existsSync, mkdtempSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";
import { build } from "vite";

const repo = resolve(import.meta.dirname, "../../..");
const types: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
  ".wasm": "application/wasm",
};

export interface ServedPage {
  readonly url: string;
  close(): Promise<void>;
}

export async function serveAppPage(serviceOrigin: string): Promise<ServedPage> {
  const out = mkdtempSync(join(tmpdir(), "nuvrel-app-page-"));
  Object.assign(process.env, {
    NUVREL_PRODUCT_NAME: "Nuvrel",
    NUVREL_VERSION: "0.0.0",
    NUVREL_IDENTIFIER: "com.nuvrel.desktop",
    NUVREL_SERVICE_ORIGIN: serviceOrigin,
  });
  await build({
    configFile: join(repo, "vite.config.ts"),
    root: join(import.meta.dirname, "app-page"),
    logLevel: "error",
    build: { outDir: out, emptyOutDir: true },
  });
  const server = createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://x").pathname;
    const file = join(out, path === "/" ? "index.html" : path);
    if (!file.startsWith(out) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(response);
  });
  const port = await new Promise<number>((done) => {
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      done(typeof address === "object" && address !== null ? address.port : 0);
    });
  });
  return {
    url: `http://127.0.0.1:${String(port)}/index.html`,
    close: () =>
      new Promise((done) => {
        server.close(() => {
          done();
        });
      }),
  };
}
