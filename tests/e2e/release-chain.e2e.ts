// The whole release chain: the files `make release` makes from a release build, published in the
// reference service's release folder and taken up by an older test build through its update check.
import { execFile } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { freshUserDirs, programPath, requireDisplay } from "./support/program";
import { waitFor } from "./support/wait";
import { mainWindow, screenColours } from "./support/x11";
import { startServiceAt, type FixedService } from "./support/service-at";
import { WebDriver, type Session } from "./support/webdriver";

const run = promisify(execFile);

/** A release build, such as the one `scripts/package check` makes. */
function releaseBuild(): string {
  const path = process.env.NUVREL_RELEASE_BUILD;
  if (path === undefined || path === "") throw new Error("NUVREL_RELEASE_BUILD is not set (run through make test)");
  return path;
}

function cached(build: string, name: string): string {
  const cache = readFileSync(join(build, "CMakeCache.txt"), "utf8");
  return cache.match(new RegExp(`^${name}:[A-Z]+=(.*)$`, "m"))?.[1] ?? "";
}

describe("release chain", () => {
  const work = mkdtempSync(join(tmpdir(), "nuvrel-release-"));
  const releases = join(work, "releases");
  const installed = join(work, "install", "nuvrel");
  const testBuild = resolve(dirname(programPath()), "..");
  const key = join(testBuild, "update-keys", "nuvrel-update.key");
  const origin = cached(testBuild, "NUVREL_SERVICE_ORIGIN");
  const version = cached(releaseBuild(), "NUVREL_VERSION");
  const artifactName = `nuvrel-${version}-linux-x86_64`;
  const artifact = join(releases, artifactName);
  let service: FixedService | undefined;
  let driver: WebDriver | undefined;
  let session: Session;
  let pid = 0;

  async function makeRelease(secretKey: string): Promise<void> {
    await run(resolve("scripts/release"), [releaseBuild(), secretKey, releases], {
      env: { ...process.env, RELEASE_NOTES: "Faster unlock", RELEASE_BASE_URL: `${origin}/desktop` },
    });
  }

  async function command(name: string): Promise<unknown> {
    return session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.nuvrel.postMessage(JSON.stringify({ kind: "command", name: "${name}", args: {} }))
         .then((t) => done(JSON.parse(t)), (e) => done({ thrown: String(e) }));`,
    );
  }

  /** The refused update changed nothing: the same file, the same process, still checking. */
  async function leftAsItWas(before: Buffer): Promise<void> {
    expect(readFileSync(installed).equals(before)).toBe(true);
    expect(readFileSync(`/proc/${String(pid)}/cmdline`, "utf8")).toContain("--automation");
    expect(await command("update_check")).toEqual({ ok: true, value: { version, notes: "Faster unlock" } });
  }

  beforeAll(async () => {
    requireDisplay();
    if (!/^http:\/\/127\.0\.0\.1:\d+$/.test(origin))
      throw new Error(`the test build has no loopback origin: ${origin}`);
    mkdirSync(dirname(installed), { recursive: true });
    copyFileSync(programPath(), installed);
    await makeRelease(key);
    service = await startServiceAt(origin, ["--release-dir", releases]);
    driver = await WebDriver.start(freshUserDirs());
    session = await driver.newSession(installed);
    pid = await driver.programPid();
  });

  afterAll(async () => {
    await session.close().catch(() => undefined);
    await driver?.endProgram();
    driver?.stop();
    await service?.stop();
  });

  it("makes the artefact, its signature with a trusted comment, the manifest and the checksums", async () => {
    const signature = readFileSync(`${artifact}.minisig`);
    expect(JSON.parse(readFileSync(join(releases, "latest.json"), "utf8"))).toEqual({
      version,
      notes: "Faster unlock",
      pub_date: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/) as unknown,
      platforms: {
        "linux-x86_64": { url: `${origin}/desktop/${artifactName}`, signature: signature.toString("base64") },
      },
    });
    const trusted = signature.toString("utf8").split("\n")[2] ?? "";
    expect(trusted.replace(/timestamp:\d+ /, "timestamp:T ")).toBe(
      `trusted comment: timestamp:T file:${artifactName} version:${version} platform:linux-x86_64`,
    );
    await run("sha256sum", ["--check", "--quiet", "SHA256SUMS"], { cwd: releases });
    await run("minisign", ["-V", "-q", "-p", key.replace(/\.key$/, ".pub"), "-m", artifact]);
    // Published as they are: the service hands out the same bytes.
    const served = await fetch(`${origin}/desktop/latest.json`);
    expect(await served.text()).toBe(readFileSync(join(releases, "latest.json"), "utf8"));
    expect(await command("update_check")).toEqual({ ok: true, value: { version, notes: "Faster unlock" } });
  });

  it("refuses a tampered artefact and leaves the program as it was", async () => {
    await makeRelease(key);
    const bytes = readFileSync(artifact);
    const middle = bytes.length >> 1;
    bytes.writeUInt8(bytes.readUInt8(middle) ^ 0xff, middle);
    writeFileSync(artifact, bytes);
    const before = readFileSync(installed);
    expect(await command("update_install")).toEqual({
      ok: false,
      error: "the update's signature does not match its content",
    });
    await leftAsItWas(before);
  });

  it("refuses a release signed by another key and leaves the program as it was", async () => {
    const otherKey = join(work, "other.key");
    await run("minisign", ["-G", "-W", "-p", join(work, "other.pub"), "-s", otherKey]);
    await makeRelease(otherKey);
    const before = readFileSync(installed);
    expect(await command("update_install")).toEqual({ ok: false, error: "the update was signed with another key" });
    await leftAsItWas(before);
  });

  it("downloads, verifies and restarts into the new version", async () => {
    await makeRelease(key);
    void command("update_install").catch(() => undefined);
    const cmdline = `/proc/${String(pid)}/cmdline`;
    await waitFor("the restart", () =>
      Promise.resolve(readFileSync(cmdline, "utf8") === `${installed}\0` ? true : undefined),
    );
    const now = readFileSync(installed);
    expect(now.equals(readFileSync(artifact))).toBe(true);
    // The process runs the new file (the replaced one would show as deleted).
    expect(readlinkSync(`/proc/${String(pid)}/exe`)).toBe(installed);
    const window = await mainWindow(pid);
    await waitFor("the new version's page", async () => {
      const colours = await screenColours(join(work, "restarted.png"), window);
      return ["#047857", "#059669", "#f8faf9"].every((c) => colours.has(c)) ? true : undefined;
    });
  });
});
