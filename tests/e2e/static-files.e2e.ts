// The tests' page server hands out the files of its folder with their types and the host's headers, and
// nothing from beside or above it, however the path is spelt.
import { mkdirSync, mkdtempSync, symlinkSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { serveFolder, type StaticFiles } from "./support/static-files";

let served: StaticFiles;

beforeAll(async () => {
  const top = mkdtempSync(join(tmpdir(), "nuvrel-static-"));
  const folder = join(top, "page");
  mkdirSync(join(folder, "assets"), { recursive: true });
  writeFileSync(join(folder, "index.html"), "<!doctype html>");
  writeFileSync(join(folder, "assets", "app.js"), "export {};");
  writeFileSync(join(top, "secret.txt"), "outside");
  writeFileSync(join(top, "page-twin.txt"), "beside");
  symlinkSync(join(top, "secret.txt"), join(folder, "linked.txt"));
  served = await serveFolder(folder);
});

afterAll(async () => {
  await served.close();
});

// fetch() would tidy the path before sending it: send it as written.
function get(path: string): Promise<{ status: number; type: string | undefined; nosniff: string | undefined }> {
  return new Promise((done, fail) => {
    const url = new URL(served.origin);
    request({ host: url.hostname, port: url.port, path }, (response) => {
      response.resume();
      done({
        status: response.statusCode ?? 0,
        type: response.headers["content-type"],
        nosniff: response.headers["x-content-type-options"]?.toString(),
      });
    })
      .on("error", fail)
      .end();
  });
}

describe("the tests' page server", () => {
  it.each([
    ["/", 200, "text/html"],
    ["/index.html", 200, "text/html"],
    ["/assets/app.js?v=1", 200, "text/javascript"],
    ["/assets/%61pp.js", 200, "text/javascript"],
  ])("serves %s", async (path, status, type) => {
    expect(await get(path)).toEqual({ status, type, nosniff: "nosniff" });
  });

  it.each([
    "/../secret.txt",
    "/assets/../../secret.txt",
    "/%2e%2e/secret.txt",
    "/%2E%2E%2Fsecret.txt",
    "/..%2fsecret.txt",
    "/..%2fpage-twin.txt",
    "/linked.txt",
    "/assets",
    "/missing.js",
    "/index.html%00.js",
    "/%E0%A4%A",
  ])("answers 404 to %s", async (path) => {
    expect((await get(path)).status).toBe(404);
  });
});
