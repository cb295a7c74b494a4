// One built folder served over loopback HTTP for a plain browser, with the headers the host's own page
// scheme sends, and no way to reach a file outside the folder.
import { createReadStream } from "node:fs";
import { realpath, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, isAbsolute, relative, resolve, sep } from "node:path";

const types: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
  ".wasm": "application/wasm",
};

export interface StaticFiles {
  /** `http://127.0.0.1:PORT`, without a trailing slash. */
  readonly origin: string;
  close(): Promise<void>;
}

const inside = (root: string, file: string) => {
  const path = relative(root, file);
  return path !== "" && path !== ".." && !path.startsWith(`..${sep}`) && !isAbsolute(path);
};

/** The file a request names, or null when it names none inside `root` (a real path, links resolved). */
async function fileFor(root: string, url: string | undefined): Promise<string | null> {
  let path: string;
  try {
    path = decodeURIComponent(new URL(url ?? "/", "http://x").pathname);
  } catch {
    return null;
  }
  if (path.includes("\0")) return null;
  const named = resolve(root, `.${path === "/" ? "/index.html" : path}`);
  if (!inside(root, named)) return null;
  try {
    const real = await realpath(named);
    return inside(root, real) && (await stat(real)).isFile() ? real : null;
  } catch {
    return null;
  }
}

/** `cached` lets the browser keep what it loaded, for a folder that does not change while it is served. */
export async function serveFolder(folder: string, { cached = false } = {}): Promise<StaticFiles> {
  const root = await realpath(folder);
  const headers = { "x-content-type-options": "nosniff", "cache-control": cached ? "max-age=3600" : "no-store" };
  const server = createServer((request, response) => {
    void fileFor(root, request.url).then((file) => {
      if (file === null) {
        response.writeHead(404, headers).end();
        return;
      }
      response.writeHead(200, { ...headers, "content-type": types[extname(file)] ?? "application/octet-stream" });
      createReadStream(file).pipe(response);
    });
  });
  const port = await new Promise<number>((done) => {
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      done(typeof address === "object" && address !== null ? address.port : 0);
    });
  });
  return {
    origin: `http://127.0.0.1:${String(port)}`,
    close: () =>
      new Promise((done) => {
        server.close(() => {
          done();
        });
      }),
  };
}
