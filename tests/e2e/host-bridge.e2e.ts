// The host bridge in the real program: the page's host module (frontend/session/host.ts, bundled
// and loaded into the program's page) against the real keyring, data folder, clipboard, browser
// launch and HTTP client, inside the private desktop of scripts/with-desktop.
import { execFile, spawn } from "node:child_process";
import { mkdirSync, readFileSync, statSync, writeFileSync, existsSync } from "node:fs";
import { createServer, type IncomingMessage, type Server } from "node:http";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { build } from "rolldown";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { freshUserDirs, hasEnded, programPath, requireDisplay } from "./support/program";
import { sleep, waitFor } from "./support/wait";
import { builtServiceOrigin } from "./support/page-bundle";
import { clipboardCleared } from "./support/program-page";
import { WebDriver, freePort, type Session } from "./support/webdriver";

const run = promisify(execFile);
const identifier = "com.nuvrel.desktop";

/** Exit status and output of a command that may fail. */
async function attempt(command: string, ...args: string[]): Promise<{ code: number; stdout: string }> {
  try {
    const { stdout } = await run(command, args, { encoding: "utf8" });
    return { code: 0, stdout };
  } catch (error) {
    const failed = error as { code?: number; stdout?: string };
    return { code: typeof failed.code === "number" ? failed.code : 1, stdout: failed.stdout ?? "" };
  }
}

const clipboard = (...args: string[]) => attempt("xclip", "-selection", "clipboard", "-o", ...args);

interface Recorded {
  readonly method: string;
  readonly url: string;
  readonly headers: IncomingMessage["headers"];
  readonly body: string;
}

async function listen(port: number, recorded: Recorded[]): Promise<Server> {
  const server = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk: Buffer) => (body += chunk.toString()));
    request.on("end", () => {
      recorded.push({ method: request.method ?? "", url: request.url ?? "", headers: request.headers, body });
      response.on("error", () => undefined);
      // Never answered: a request still in flight when the program quits.
      if (request.url === "/api/hang") return;
      if (request.url === "/api/moved") {
        response.writeHead(302, { location: "https://example.com/" }).end();
        return;
      }
      response.writeHead(200, { "content-type": "application/json", "x-served-by": "loopback" });
      response.end(JSON.stringify({ ok: true, data: { echo: body } }));
    });
  });
  await new Promise<void>((done, fail) => {
    server.once("error", fail);
    server.listen(port, "127.0.0.1", () => done());
  });
  return server;
}

/** Makes a fake default browser that writes the address it was given to a file. */
function installFakeBrowser(dirs: Record<string, string>): string {
  const opened = join(dirs["XDG_DATA_HOME"]!, "opened-url");
  const applications = join(dirs["XDG_DATA_HOME"]!, "applications");
  const launcher = join(dirs["XDG_DATA_HOME"]!, "test-browser");
  mkdirSync(applications, { recursive: true });
  writeFileSync(launcher, `#!/bin/sh\nprintf '%s' "$1" > '${opened}'\n`, { mode: 0o755 });
  mkdirSync(dirs["XDG_CONFIG_HOME"]!, { recursive: true });
  writeFileSync(
    join(applications, "nuvrel-test-browser.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Test browser",
      `Exec=${launcher} %u`,
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;",
      "",
    ].join("\n"),
  );
  writeFileSync(
    join(dirs["XDG_CONFIG_HOME"]!, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=nuvrel-test-browser.desktop\nx-scheme-handler/https=nuvrel-test-browser.desktop\n",
  );
  return opened;
}

describe("host bridge in the real program", () => {
  const dirs = freshUserDirs();
  const openedUrlFile = installFakeBrowser(dirs);
  const serviceRequests: Recorded[] = [];
  const otherRequests: Recorded[] = [];
  let serviceOrigin = "";
  let servers: Server[] = [];
  let driver: WebDriver;
  let session: Session;

  /** Runs an async function body in the page, with `host` bound to the page's host module. */
  async function inPage<T>(body: string, ...args: (string | number | boolean | null)[]): Promise<T> {
    const outcome = (await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const args = Array.from(arguments).slice(0, -1);
       const host = window.NuvrelHost.host();
       (async () => { ${body} })().then((value) => done({ value: value === undefined ? null : value }), (error) => done({ thrown: String(error && error.message || error) }));`,
      args,
    )) as { value?: T; thrown?: string };
    if (outcome.thrown !== undefined) throw new Error(outcome.thrown);
    return outcome.value as T;
  }

  beforeAll(async () => {
    requireDisplay();
    serviceOrigin = builtServiceOrigin();
    const loopback = serviceOrigin.match(/^http:\/\/127\.0\.0\.1:(\d+)$/);
    if (loopback === null)
      throw new Error(`these tests need a loopback service origin, the build has ${serviceOrigin}`);
    servers = [await listen(Number(loopback[1]), serviceRequests), await listen(await freePort(), otherRequests)];

    const bundle = await build({
      input: resolve(__dirname, "../../frontend/session/host.ts"),
      write: false,
      output: { format: "iife", name: "NuvrelHost" },
    });
    const code = bundle.output[0].code;

    driver = await WebDriver.start(dirs);
    session = await driver.newSession(programPath());
    await session.executeAsync(
      "const done = arguments[0]; (function poll() { document.readyState === 'complete' ? done(true) : setTimeout(poll, 50); })();",
    );
    await session.execute(`${code}\nwindow.NuvrelHost = NuvrelHost; return true;`);
  });

  afterAll(async () => {
    await session?.close().catch(() => undefined);
    driver?.stop();
    for (const server of servers) server.close();
  });

  it("is inside the host, and every request is answered, an unknown one with an error", async () => {
    expect(await inPage("return window.NuvrelHost.isHost();")).toBe(true);
    const raw = await inPage<unknown[]>(`
      const post = (m) => window.webkit.messageHandlers.nuvrel.postMessage(m).then(JSON.parse);
      return Promise.all([
        post(JSON.stringify({ kind: "command", name: "format_disk", args: {} })),
        post(JSON.stringify({ kind: "command", name: "store_set", args: { key: "pin", value: 5 } })),
        post("not json"),
        post(42),
      ]);`);
    expect(raw).toEqual([
      { ok: false, error: 'unknown command "format_disk"' },
      { ok: false, error: 'argument "value" of command "store_set" must be a text' },
      { ok: false, error: "malformed request" },
      { ok: false, error: "malformed request" },
    ]);
  });

  it("answers the top frame alone: a frame of our own origin has no way to a command", async () => {
    // Each frame tries to store a PIN through a bridge of its own window; before the fix WebKit
    // gave every frame one, and the host took the frame's message for the page's.
    const fromFrames = await inPage<string[]>(`
      const outcomes = [];
      // An empty frame (about:blank, same origin as its parent) and a frame showing our own page.
      for (const src of ["", location.origin + "/index.html"]) {
        const frame = document.createElement("iframe");
        const loaded = new Promise((resolve) => frame.addEventListener("load", resolve, { once: true }));
        if (src !== "") frame.src = src;
        document.body.append(frame);
        await Promise.race([loaded, new Promise((resolve) => setTimeout(resolve, 5000))]);
        // A frame the policy refused may hold a page of no origin of ours: then it has no bridge of ours either.
        let bridge;
        let href = "another origin";
        try {
          bridge = frame.contentWindow.webkit?.messageHandlers?.nuvrel;
          href = frame.contentWindow.location.href;
        } catch {}
        let outcome = "no bridge";
        if (bridge !== undefined) {
          const request = JSON.stringify({ kind: "command", name: "store_set", args: { key: "pin", value: "framed" } });
          const late = new Promise((resolve) => setTimeout(() => resolve("no answer"), 2000));
          outcome = await Promise.race([bridge.postMessage(request).then(String, String), late]);
        }
        outcomes.push((src === "" ? href : "our page") + ": " + outcome);
        frame.remove();
      }
      // The page's channel to the bridge is handed out once: asking again gets nobody a second one.
      let offered = false;
      const listener = () => (offered = true);
      window.addEventListener("nuvrel-bridge-port", listener);
      window.dispatchEvent(new Event("nuvrel-bridge-ask"));
      window.removeEventListener("nuvrel-bridge-port", listener);
      outcomes.push(offered ? "offered again" : "not offered again");
      return outcomes;`);
    expect(fromFrames).toEqual(["about:blank: no bridge", "our page: no bridge", "not offered again"]);
    expect(await inPage("return host.storeGet('pin');")).toEqual({ ok: true, value: null });
  });

  it("loads no frame, not even one of the program's own pages", async () => {
    // The content policy refuses frames outright; before it did, a frame of our origin loaded.
    const framed = await inPage<string>(`
      const frame = document.createElement("iframe");
      const loaded = new Promise((resolve) => frame.addEventListener("load", resolve, { once: true }));
      frame.src = location.origin + "/index.html";
      document.body.append(frame);
      await Promise.race([loaded, new Promise((resolve) => setTimeout(resolve, 5000))]);
      let seen = "nothing of ours";
      try {
        if (frame.contentDocument?.getElementById("root") != null) seen = "our page";
      } catch {}
      frame.remove();
      return seen;`);
    expect(framed).toBe("nothing of ours");
  });

  it("stores, reads and deletes a secure-store entry, which the keyring holds", async () => {
    const value = JSON.stringify({ token: "nvd_" + "a".repeat(43), email: "رنا@example.com", deviceId: "x" });
    expect(await inPage("return host.storeSet('session', args[0]);", value)).toEqual({ ok: true, value: null });
    const stored = await attempt("secret-tool", "lookup", "service", identifier, "key", "session");
    expect(stored).toEqual({ code: 0, stdout: value });
    const search = await attempt("secret-tool", "search", "service", identifier, "key", "session");
    expect(search.stdout).toContain("label = session.com.nuvrel.desktop");

    expect(await inPage("return host.storeGet('session');")).toEqual({ ok: true, value });
    expect(await inPage("return host.storeSet('token', 'x');")).toEqual({ ok: false, error: "unknown key" });
    expect(await inPage("return host.storeSet('pin', 'a'.repeat(1500));")).toEqual({
      ok: false,
      error: "the secret encoded as UTF-16 is 3000 bytes, more than the credential store's limit of 2560",
    });
    expect(await inPage("return host.storeDelete('session');")).toEqual({ ok: true, value: null });
    expect(await inPage("return host.storeDelete('session');")).toEqual({ ok: true, value: null });
    expect(await inPage("return host.storeGet('session');")).toEqual({ ok: true, value: null });
    expect((await attempt("secret-tool", "lookup", "service", identifier, "key", "session")).code).not.toBe(0);
  });

  it("writes, reads and deletes the offline copy in the user's own data folder", async () => {
    const folder = join(dirs["XDG_DATA_HOME"]!, identifier);
    const file = join(folder, "vault-cache.json");
    const copy = JSON.stringify({ items: ["عنصر", "🔑"] });
    expect(await inPage("return host.cacheRead();")).toEqual({ ok: true, value: null });
    // Writes are gathered for a moment and the newest is written; a read first writes what is pending.
    expect(await inPage("return host.cacheWrite(args[0]);", "older")).toEqual({ ok: true, value: null });
    expect(await inPage("return host.cacheWrite(args[0]);", copy)).toEqual({ ok: true, value: null });
    await waitFor(
      "the newest copy",
      async () => (existsSync(file) && readFileSync(file, "utf8") === copy) || undefined,
    );
    expect(await inPage("return host.cacheWrite(args[0]);", "newest")).toEqual({ ok: true, value: null });
    expect(await inPage("return host.cacheRead();")).toEqual({ ok: true, value: "newest" });
    expect(readFileSync(file, "utf8")).toBe("newest");
    expect(await inPage("return host.cacheWrite(args[0]);", copy)).toEqual({ ok: true, value: null });
    expect(await inPage("return host.cacheRead();")).toEqual({ ok: true, value: copy });
    expect(statSync(file).mode & 0o777).toBe(0o600);
    expect(statSync(folder).mode & 0o777).toBe(0o700);
    expect(await inPage("return host.cacheRead();")).toEqual({ ok: true, value: copy });
    expect(await inPage("return host.cacheDelete();")).toEqual({ ok: true, value: null });
    expect(existsSync(file)).toBe(false);
    // A copy large enough to be parsed by the host's workers keeps its place among the requests
    // sent right after it, unanswered: the read meets it, the deletion leaves nothing behind.
    const large = JSON.stringify({ items: ["مفتاح".repeat(100_000)] });
    const sentTogether = (then: string) => `void host.cacheWrite(args[0]); return host.${then}();`;
    expect(await inPage(sentTogether("cacheRead"), large)).toEqual({ ok: true, value: large });
    expect(await inPage(sentTogether("cacheDelete"), large)).toEqual({ ok: true, value: null });
    await sleep(1_000);
    expect(existsSync(file)).toBe(false);
  });

  it("reaches the service origin through the host and nowhere else", async () => {
    const facility = `(url, init) => host.http(url, { credentials: "omit", cache: "no-store", redirect: "manual", ...init })`;
    const answer = await inPage<{ status: number; served: string; body: string }>(
      `const http = ${facility};
       const answer = await http(args[0], { method: "POST", headers: { "content-type": "application/json", authorization: "Bearer nvd_t" }, body: '{"pin":"1234"}' });
       return { status: answer.status, served: answer.headers["x-served-by"], body: await answer.text() };`,
      `${serviceOrigin}/api/desktop/ping`,
    );
    expect(answer).toEqual({
      status: 200,
      served: "loopback",
      body: JSON.stringify({ ok: true, data: { echo: '{"pin":"1234"}' } }),
    });
    expect(serviceRequests.at(-1)).toMatchObject({
      method: "POST",
      url: "/api/desktop/ping",
      body: '{"pin":"1234"}',
      headers: { authorization: "Bearer nvd_t", "content-type": "application/json" },
    });

    const otherPort = (servers[1]!.address() as { port: number }).port;
    const refusals = await inPage<string[]>(
      `const http = ${facility};
       const reasons = [];
       for (const url of args) {
         try { await http(url, { method: "GET", headers: {} }); reasons.push("sent"); }
         catch (error) { reasons.push(error.name + ": " + error.message); }
       }
       return reasons;`,
      `http://127.0.0.1:${otherPort}/api/x`,
      `${serviceOrigin}@127.0.0.1:${otherPort}/api/x`,
      `${serviceOrigin.replace("http:", "https:")}/api/x`,
      `${serviceOrigin}/api/%2e%2e/x`,
      `${serviceOrigin}/api/moved`,
    );
    expect(refusals).toEqual([
      "HttpFailure: URL refused: outside the service origin",
      "HttpFailure: URL refused: user info not allowed",
      "HttpFailure: URL refused: outside the service origin",
      // GLib reads %2e as the dot it stands for, so the escaped climb is refused as a dot segment.
      "HttpFailure: URL refused: dot segment in the path",
      "HttpFailure: redirect refused",
    ]);
    expect(otherRequests).toEqual([]);
  });

  it("delivers host events to listeners until they unsubscribe", async () => {
    const received = await inPage<unknown[]>(`
      const seen = [];
      const stop = host.listen("nuvrel://lock", (reason) => seen.push(reason));
      const emit = (payload) => window.webkit.messageHandlers.nuvrel.postMessage(
        JSON.stringify({ kind: "test_event", name: "nuvrel://lock", payload }));
      await emit("tray");
      await emit({ "</script>": "\\u2028" });
      for (let i = 0; i < 50 && seen.length < 2; i++) await new Promise((r) => setTimeout(r, 20));
      stop();
      await emit("sleep");
      await new Promise((r) => setTimeout(r, 200));
      return seen;`);
    expect(received).toEqual(["tray", null]);
  });

  it("opens the account settings page in the default browser", async () => {
    expect(await inPage("return host.openSettingsPage();")).toEqual({ ok: true, value: null });
    const opened = await waitFor("the browser to be started", async () =>
      existsSync(openedUrlFile) ? readFileSync(openedUrlFile, "utf8") || undefined : undefined,
    );
    expect(opened).toBe(`${serviceOrigin}/settings`);
  });

  it("copies with the password-manager hint and clears the clipboard 30 s later", async () => {
    const secret = `correct horse ✓ ${Date.now()}`;
    expect(await inPage("return host.clipboardCopy(args[0]);", secret)).toEqual({ ok: true, value: null });
    expect(await clipboard()).toEqual({ code: 0, stdout: secret });
    expect((await clipboard("-t", "TARGETS")).stdout.split("\n")).toContain("x-kde-passwordManagerHint");
    expect(await clipboard("-t", "x-kde-passwordManagerHint")).toEqual({ code: 0, stdout: "secret" });
    expect(await inPage("return host.clipboardCopy('x'.repeat(20001));")).toEqual({ ok: false, error: "too long" });
    expect((await clipboard()).stdout).toBe(secret);

    await sleep(25_000);
    expect((await clipboard()).stdout).toBe(secret);
    await clipboardCleared(20_000);
  });

  it("clears our text 30 s later even after another program took the clipboard over with it", async () => {
    const secret = `re-owned ✓ ${String(Date.now())}`;
    expect(await inPage("return host.clipboardCopy(args[0]);", secret)).toEqual({ ok: true, value: null });
    // As a clipboard manager does: xclip takes the clipboard and serves the same text.
    await new Promise<void>((done, fail) => {
      const owner = spawn("xclip", ["-selection", "clipboard", "-i"], { stdio: ["pipe", "ignore", "ignore"] });
      owner.once("error", fail);
      owner.once("exit", () => {
        done();
      });
      owner.stdin.end(secret);
    });
    expect(await clipboard()).toEqual({ code: 0, stdout: secret });
    await clipboardCleared(45_000);
  });

  it("quits promptly with a copy still pending and a request still in flight", async () => {
    await inPage(
      `host.http(args[0], { method: "GET", headers: {}, credentials: "omit", cache: "no-store", redirect: "manual" }).catch(() => undefined);
       return host.clipboardCopy("pending at quit");`,
      `${serviceOrigin}/api/hang`,
    );
    await waitFor("the request to reach the server", async () =>
      serviceRequests.some((request) => request.url === "/api/hang") ? true : undefined,
    );
    expect((await clipboard()).stdout).toBe("pending at quit");
    const pid = await driver.programPid();
    await session.close();
    await waitFor("the program to end", () => Promise.resolve(hasEnded(pid) ? true : undefined), 15_000);
    expect((await clipboard()).stdout).toBe("");
  });
});
