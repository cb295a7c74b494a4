// The ways in and out of the real program besides its window: the tray over dbusmenu with a
// stand-in tray host, the global shortcut, lock events from a mocked logind on a private system
// bus, quitting, and a signed update replacing the program in a folder of its own.
import { execFile } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  activateTrayItem,
  busCall,
  logind,
  logindPath,
  mockSignal,
  startLogind,
  startMock,
  startTrayHost,
  type Bus,
} from "./support/buses";
import { freshUserDirs, launch, programPath, requireDisplay } from "./support/program";
import { tool, waitFor } from "./support/wait";
import { mainWindow, windowInfo } from "./support/x11";
import { hostCommand, recordHostEvents, seenHostEvents } from "./support/host-events";
import { WebDriver, type Session } from "./support/webdriver";

const run = promisify(execFile);

async function pageReady(session: Session): Promise<void> {
  await session.executeAsync(
    "const done = arguments[0]; (function poll() { document.readyState === 'complete' ? done(true) : setTimeout(poll, 50); })();",
  );
  await recordHostEvents(session);
}

async function inhibitors(system: Bus): Promise<string> {
  return busCall({ system: system.address }, logind, logindPath, "org.freedesktop.login1.Manager.ListInhibitors");
}

describe("tray, shortcut and lock events", () => {
  const dirs = freshUserDirs();
  let system: Bus;
  let logindMock: Awaited<ReturnType<typeof startLogind>>;
  let trayHost: Awaited<ReturnType<typeof startTrayHost>>;
  let driver: WebDriver;
  let session: Session;
  let pid = 0;

  beforeAll(async () => {
    requireDisplay();
    logindMock = await startLogind();
    system = logindMock.system;
    trayHost = await startTrayHost();
    driver = await WebDriver.start({ ...dirs, ...logindMock.env });
    session = await driver.newSession(programPath());
    await pageReady(session);
    pid = await driver.programPid();
  });

  afterAll(async () => {
    await session?.close().catch(() => undefined);
    driver?.stop();
    await trayHost?.stop();
    logindMock?.stop();
  });

  async function hideWindow(): Promise<string> {
    const window = await mainWindow(pid);
    await tool("wmctrl", "-i", "-c", window.id);
    await waitFor("the window to hide", async () =>
      (await windowInfo(window.id)).mapState === "IsUnMapped" ? true : undefined,
    );
    return window.id;
  }

  it("registers its icon with the tray host and hides on close", async () => {
    const items = await waitFor("the icon to register", async () =>
      (await trayHost.items()).length > 0 ? trayHost.items() : undefined,
    );
    expect(items).toEqual([`org.kde.StatusNotifierItem-${pid}-1`]);
    const tooltip = await busCall(
      "session",
      items[0]!,
      "/StatusNotifierItem",
      "org.freedesktop.DBus.Properties.Get",
      "org.kde.StatusNotifierItem",
      "ToolTip",
    );
    expect(tooltip).toContain("'Nuvrel'");
    // The program's own logo, drawn at the tray's size.
    const icon = await busCall(
      "session",
      items[0]!,
      "/StatusNotifierItem",
      "org.freedesktop.DBus.Properties.Get",
      "org.kde.StatusNotifierItem",
      "IconPixmap",
    );
    expect(icon).toContain("(32, 32, ");
    await hideWindow();
  });

  it("sends os-lock when the session locks and sleep before the system sleeps, then lets it sleep", async () => {
    const bus = { system: system.address };
    await hideWindow().catch(() => undefined);
    expect(await inhibitors(system)).toContain("'sleep', 'Nuvrel'");

    await busCall(bus, logind, `${logindPath}/session/c1`, "org.freedesktop.login1.Session.Lock");
    await mockSignal(bus, logind, logindPath, "org.freedesktop.login1.Manager", "PrepareForSleep", true);
    await waitFor("both lock events", async () => ((await seenHostEvents(session)).length >= 2 ? true : undefined));
    expect(await seenHostEvents(session)).toEqual([
      ["nuvrel://lock", "os-lock"],
      ["nuvrel://lock", "sleep"],
    ]);
    await waitFor("the inhibitor to be released", async () =>
      (await inhibitors(system)).includes("Nuvrel") ? undefined : true,
    );

    // Resuming sends nothing and takes the inhibitor again for the next sleep.
    await mockSignal(bus, logind, logindPath, "org.freedesktop.login1.Manager", "PrepareForSleep", false);
    await waitFor("the inhibitor to be taken again", async () =>
      (await inhibitors(system)).includes("Nuvrel") ? true : undefined,
    );
    expect((await seenHostEvents(session)).length).toBe(2);
  });

  it("sends os-lock when the session's locked hint turns true or a screensaver starts; unlocking sends nothing", async () => {
    const bus = { system: system.address };
    const session1 = `${logindPath}/session/c1`;
    await session.execute("window.__seen.length = 0; return true;");
    await busCall(bus, logind, session1, "org.freedesktop.login1.Session.SetLockedHint", "true");
    await waitFor("the lock event", async () => ((await seenHostEvents(session)).length > 0 ? true : undefined));
    await busCall(bus, logind, session1, "org.freedesktop.login1.Session.SetLockedHint", "false");
    await busCall(bus, logind, session1, "org.freedesktop.login1.Session.Unlock");

    const name = "org.freedesktop.ScreenSaver";
    const saver = await startMock(
      "session",
      [name, "/org/freedesktop/ScreenSaver", name],
      name,
      "/org/freedesktop/ScreenSaver",
    );
    try {
      for (const active of [false, true]) {
        await mockSignal("session", name, "/org/freedesktop/ScreenSaver", name, "ActiveChanged", active);
      }
      await waitFor("the screensaver's lock event", async () =>
        (await seenHostEvents(session)).length > 1 ? true : undefined,
      );
    } finally {
      saver.kill();
    }
    expect(await seenHostEvents(session)).toEqual([
      ["nuvrel://lock", "os-lock"],
      ["nuvrel://lock", "os-lock"],
    ]);
  });

  it("the shortcut brings the hidden window forward, whatever Num Lock and Caps Lock say", async () => {
    for (const lock of [[], ["Num_Lock"], ["Caps_Lock"], ["Num_Lock", "Caps_Lock"]]) {
      const id = await hideWindow().catch(async () => (await mainWindow(pid)).id);
      await session.execute("window.__seen.length = 0; return true;");
      for (const key of lock) await tool("xdotool", "key", key);
      await tool("xdotool", "key", "ctrl+shift+space");
      for (const key of lock) await tool("xdotool", "key", key);
      await waitFor(`the window to show (${lock.join("+")})`, async () =>
        (await windowInfo(id)).mapState === "IsViewable" ? true : undefined,
      );
      await waitFor("the shortcut event", async () => ((await seenHostEvents(session)).length > 0 ? true : undefined));
      expect(await seenHostEvents(session)).toEqual([["nuvrel://shortcut", null]]);
    }
    // Settings names the combination the grab holds.
    expect(await hostCommand(session, "shortcut_trigger")).toEqual({ ok: true, value: "Ctrl+Shift+Space" });
  });

  it("the tray's lock item sends the tray lock event and its open item shows the window", async () => {
    const id = await hideWindow();
    await session.execute("window.__seen.length = 0; return true;");
    const [item] = await trayHost.items();
    await activateTrayItem(item!, "قفل الآن");
    await waitFor("the tray lock event", async () => ((await seenHostEvents(session)).length > 0 ? true : undefined));
    expect(await seenHostEvents(session)).toEqual([["nuvrel://lock", "tray"]]);
    expect((await windowInfo(id)).mapState).toBe("IsUnMapped");

    await activateTrayItem(item!, "فتح Nuvrel");
    await waitFor("the window to show", async () =>
      (await windowInfo(id)).mapState === "IsViewable" ? true : undefined,
    );

    // A left click on the icon: the tray host calls Activate.
    await hideWindow();
    await busCall("session", item!, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "0", "0");
    await waitFor("the window to show", async () =>
      (await windowInfo(id)).mapState === "IsViewable" ? true : undefined,
    );
    expect(await seenHostEvents(session)).toEqual([["nuvrel://lock", "tray"]]);
  });

  it("the tray's labels follow tray_labels, cut to 40 code points", async () => {
    const [item] = await trayHost.items();
    const labels = { open: "Open " + "🔒".repeat(50), lock: "Lock now", quit: "Quit" };
    expect(await hostCommand(session, "tray_labels", labels)).toEqual({ ok: true, value: null });
    await activateTrayItem(item!, "Lock now");
    await activateTrayItem(item!, "Open " + "🔒".repeat(35));
  });
});

describe("quitting", () => {
  it("quits with exit code 0 from the tray while hidden, and on a session logout", async () => {
    requireDisplay();
    const trayHost = await startTrayHost();
    try {
      const first = launch(freshUserDirs());
      const window = await mainWindow(first.child.pid!);
      await tool("wmctrl", "-i", "-c", window.id);
      await waitFor("the window to hide", async () =>
        (await windowInfo(window.id)).mapState === "IsUnMapped" ? true : undefined,
      );
      const item = `org.kde.StatusNotifierItem-${first.child.pid}-1`;
      await waitFor("the icon", async () => ((await trayHost.items()).includes(item) ? true : undefined));
      await activateTrayItem(item, "خروج");
      expect(await first.exited).toBe(0);

      const second = launch(freshUserDirs());
      await mainWindow(second.child.pid!);
      second.child.kill("SIGTERM");
      expect(await second.exited).toBe(0);
    } finally {
      await trayHost.stop();
    }
  });

  it("without a tray host, closing the window quits; a tray host that comes later gets the icon", async () => {
    const program = launch(freshUserDirs());
    const window = await mainWindow(program.child.pid!);
    await tool("wmctrl", "-i", "-c", window.id);
    expect(await program.exited).toBe(0);

    const later = launch(freshUserDirs());
    const laterWindow = await mainWindow(later.child.pid!);
    const trayHost = await startTrayHost();
    try {
      const item = `org.kde.StatusNotifierItem-${later.child.pid}-1`;
      await waitFor("the icon", async () => ((await trayHost.items()).includes(item) ? true : undefined));
      await tool("wmctrl", "-i", "-c", laterWindow.id);
      await waitFor("the window to hide", async () =>
        (await windowInfo(laterWindow.id)).mapState === "IsUnMapped" ? true : undefined,
      );
      expect(later.child.exitCode).toBeNull();
    } finally {
      later.child.kill("SIGTERM");
      await later.exited;
      await trayHost.stop();
    }
  });
});

describe("a shortcut held by another program", () => {
  it("starts normally without it, and the holder keeps getting the key", async () => {
    requireDisplay();
    const holder = launch(freshUserDirs());
    const holderWindow = await mainWindow(holder.child.pid!);
    const driver = await WebDriver.start(freshUserDirs());
    try {
      const session = await driver.newSession(programPath());
      await pageReady(session);
      await tool("xdotool", "windowminimize", "--sync", holderWindow.id);
      await tool("xdotool", "key", "ctrl+shift+space");
      await waitFor("the holder's window", async () =>
        (await windowInfo(holderWindow.id)).mapState === "IsViewable" ? true : undefined,
      );
      // X key grabs are exclusive: the key went to the holder only.
      expect(await seenHostEvents(session)).toEqual([]);
      await session.close();
    } finally {
      driver.stop();
      holder.child.kill("SIGTERM");
      await holder.exited;
    }
  });
});

/** The service origin the program was built with, read from its build's CMake cache. */
function builtServiceOrigin(): string {
  const cache = readFileSync(resolve(dirname(programPath()), "..", "CMakeCache.txt"), "utf8");
  return cache.match(/^NUVREL_SERVICE_ORIGIN:STRING=(.*)$/m)?.[1] ?? "";
}

describe("signed updates", () => {
  const work = mkdtempSync(join(tmpdir(), "nuvrel-update-"));
  const installDir = join(work, "install");
  const installed = join(installDir, "nuvrel");
  const buildKey = resolve(dirname(programPath()), "..", "update-keys", "nuvrel-update.key");
  // The update is the program itself, so that the restarted process can show what it is.
  const artifactFile = join(work, "nuvrel-0.10.8");
  const release = { manifest: "", artifact: Buffer.alloc(0) };
  const downloads: string[] = [];
  let server: Server;
  let driver: WebDriver;
  let session: Session;
  let pid = 0;

  async function signature(key: string): Promise<string> {
    // Signed as a release is: the trusted comment binds the file to its version and platform.
    const comment = `timestamp:${String(Math.floor(Date.now() / 1000))} file:nuvrel-0.10.8 version:0.10.8 platform:linux-x86_64`;
    await run("minisign", ["-S", "-s", key, "-m", artifactFile, "-x", `${artifactFile}.minisig`, "-t", comment]);
    return readFileSync(`${artifactFile}.minisig`).toString("base64");
  }

  function offer(origin: string, signed: string): void {
    release.manifest = JSON.stringify({
      version: "0.10.8",
      notes: "fixes",
      platforms: { "linux-x86_64": { url: `${origin}/desktop/nuvrel-0.10.8`, signature: signed } },
    });
  }

  async function install(): Promise<unknown> {
    return hostCommand(session, "update_install");
  }

  beforeAll(async () => {
    requireDisplay();
    const origin = builtServiceOrigin();
    const port = origin.match(/^http:\/\/127\.0\.0\.1:(\d+)$/)?.[1];
    if (port === undefined) throw new Error(`these tests need a loopback service origin, the build has ${origin}`);
    await run("mkdir", ["-p", installDir]);
    copyFileSync(programPath(), installed);
    copyFileSync(programPath(), artifactFile);
    release.artifact = readFileSync(artifactFile);
    server = createServer((request, response) => {
      if (request.url === "/desktop/latest.json") {
        response.writeHead(200, { "content-type": "application/json" }).end(release.manifest);
      } else if (request.url === "/desktop/nuvrel-0.10.8") {
        downloads.push(request.headers.accept ?? "");
        response.writeHead(200, { "content-type": "application/octet-stream" }).end(release.artifact);
      } else {
        response.writeHead(404).end();
      }
    });
    await new Promise<void>((done, fail) => {
      server.once("error", fail);
      server.listen(Number(port), "127.0.0.1", () => done());
    });

    const otherKey = join(work, "other.key");
    await run("minisign", ["-G", "-W", "-p", join(work, "other.pub"), "-s", otherKey]);
    offer(origin, await signature(otherKey));
    // The installed copy differs from the update by one appended byte.
    writeFileSync(installed, Buffer.concat([release.artifact, Buffer.from([0])]), { mode: 0o755 });
    driver = await WebDriver.start(freshUserDirs());
    session = await driver.newSession(installed);
    await pageReady(session);
    pid = await driver.programPid();
  });

  afterAll(async () => {
    await session?.close().catch(() => undefined);
    // The program may have restarted itself from the installed copy: the same process, the driver's child.
    await driver?.endProgram();
    driver?.stop();
    server?.close();
  });

  it("a signature of another key locks, then answers an error and runs nothing", async () => {
    const before = readFileSync(installed);
    expect(await install()).toEqual({ ok: false, error: "the update was signed with another key" });
    expect(await seenHostEvents(session)).toEqual([["nuvrel://lock", "update"]]);
    expect(downloads).toEqual(["application/octet-stream"]);
    expect(readFileSync(installed).equals(before)).toBe(true);
  });

  it("a good signature replaces the executable in its folder and restarts it as the primary instance", async () => {
    offer(builtServiceOrigin(), await signature(buildKey));
    void install().catch(() => undefined);
    // The same process, started again by its path without the driver's arguments.
    const cmdline = `/proc/${pid}/cmdline`;
    await waitFor("the restart", async () => (readFileSync(cmdline, "utf8") === `${installed}\0` ? true : undefined));
    expect(readFileSync(installed).equals(release.artifact)).toBe(true);
    await mainWindow(pid);

    const second = launch(freshUserDirs());
    expect(await second.exited).toBe(0);
    expect(readFileSync(cmdline, "utf8")).toBe(`${installed}\0`);
  });
});
