// The real program on a Wayland compositor (a headless sway): it paints under its desktop entry's
// name, its global shortcut goes through the desktop portal (a mock of GlobalShortcuts written from
// the published interface), the shortcut and a second start raise its window with the desktop's
// activation token, its copies are cleared even from a clipboard manager, and without a portal it
// runs without the shortcut and says why. Runs only in the Wayland desktop.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  activateTrayItem,
  busCall,
  logind,
  logindPath,
  startLogind,
  startPortal,
  startTrayHost,
} from "./support/buses";
import { freshUserDirs, hasEnded, launch, programPath, requireDisplay, type Launched } from "./support/program";
import { tool, waitFor } from "./support/wait";
import { closeWindow, onWayland, shownWindow, swayWindows, waitHidden, waylandColours } from "./support/wayland";
import { hostCommand, recordHostEvents, seenHostEvents } from "./support/host-events";
import { WebDriver, type Session } from "./support/webdriver";

const noShortcut = "Nuvrel: no global shortcut on this Wayland desktop: ";

/** The tokens a program spent asking the compositor to raise its window, from its WAYLAND_DEBUG log. */
function activationTokens(log: string): string[] {
  return [...log.matchAll(/xdg_activation_v1@\d+\.activate\("([^"]*)"/g)].map((m) => m[1]!);
}

/** The clipboard as another Wayland client reads it (wl-paste, through the data-control protocol); "" when empty. */
async function paste(...args: string[]): Promise<string> {
  return tool("wl-paste", "--no-newline", ...args).catch(() => "");
}

describe.skipIf(!onWayland)("on a Wayland compositor", () => {
  beforeAll(() => {
    requireDisplay();
  });

  describe("with the desktop portal's shortcut", () => {
    const dirs = freshUserDirs();
    let shortcuts: Awaited<ReturnType<typeof startPortal>>;
    let trayHost: Awaited<ReturnType<typeof startTrayHost>>;
    let logindMock: Awaited<ReturnType<typeof startLogind>>;
    let driver: WebDriver;
    let session: Session;
    let pid = 0;

    beforeAll(async () => {
      // The person picked another combination in the desktop's dialog than the one asked for.
      shortcuts = await startPortal({ trigger: "Super+Alt+N" });
      trayHost = await startTrayHost();
      logindMock = await startLogind();
      driver = await WebDriver.start({ ...dirs, ...logindMock.env });
      session = await driver.newSession(programPath());
      pid = await driver.programPid();
      await recordHostEvents(session);
    });

    afterAll(async () => {
      await session?.close().catch(() => undefined);
      driver?.stop();
      await trayHost?.stop();
      logindMock?.stop();
      await shortcuts?.stop();
    });

    it("paints its window", async () => {
      const window = await shownWindow(pid);
      expect(window.name).toBe("Nuvrel");
      // The desktop entry's name, by which the compositor and the portals know the program.
      expect(window.appId).toBe("com.nuvrel.desktop");
      const shot = join(dirs.XDG_CACHE_HOME!, "..", "wayland.png");
      await waitFor("the page to paint", async () => {
        const colours = await waylandColours(shot, window.rect);
        return ["#047857", "#059669", "#f8faf9"].every((c) => colours.has(c)) ? true : undefined;
      });
    });

    it("the tray's labels follow tray_labels, and its lock item and a session lock send their lock events", async () => {
      const items = await waitFor("the icon to register", async () => {
        const registered = await trayHost.items();
        return registered.length > 0 ? registered : undefined;
      });
      expect(items).toEqual([`org.kde.StatusNotifierItem-${String(pid)}-1`]);
      expect(await hostCommand(session, "tray_labels", { open: "Open", lock: "Lock now", quit: "Quit" })).toEqual({
        ok: true,
        value: null,
      });
      await activateTrayItem(items[0]!, "Lock now");
      await busCall(
        { system: logindMock.system.address },
        logind,
        `${logindPath}/session/c1`,
        "org.freedesktop.login1.Session.Lock",
      );
      const locks = await waitFor("both lock events", async () => {
        const reasons = (await seenHostEvents(session))
          .filter(([name]) => name === "nuvrel://lock")
          .map(([, reason]) => reason);
        return reasons.length >= 2 ? reasons : undefined;
      });
      expect(locks).toEqual(["tray", "os-lock"]);
    });

    it("binds show-window with its description and preferred trigger, and reports the desktop's trigger", async () => {
      const calls = await waitFor("the shortcut to be bound", async () => {
        const all = await shortcuts.calls();
        return all.includes("BindShortcuts") ? all : undefined;
      });
      expect(calls).toContain("'CreateSession'");
      // The desktop lists the shortcut in the person's language (Arabic here) with our preferred combination.
      expect(calls).toMatch(
        /'show-window', \{'description': <'إظهار Nuvrel'>, 'preferred_trigger': <'CTRL\+SHIFT\+space'>\}/,
      );
      expect(
        await waitFor("the trigger", async () => {
          const answer = (await hostCommand(session, "shortcut_trigger")) as { value: unknown };
          return answer.value === null ? undefined : answer;
        }),
      ).toEqual({ ok: true, value: "Super+Alt+N" });
    });

    it("reports the combination the person picks later in the desktop's settings", async () => {
      await shortcuts.changeTrigger("Ctrl+Alt+K");
      expect(
        await waitFor("the new trigger", async () => {
          const answer = (await hostCommand(session, "shortcut_trigger")) as { value: unknown };
          return answer.value === "Super+Alt+N" ? undefined : answer;
        }),
      ).toEqual({ ok: true, value: "Ctrl+Alt+K" });
    });

    it("copies with the password-manager hint, and clears it 30 s later even after a clipboard manager took it over", async () => {
      const secret = `correct horse ✓ ${String(Date.now())}`;
      expect(await hostCommand(session, "clipboard_copy", { text: secret })).toEqual({ ok: true, value: null });
      expect(await paste()).toBe(secret);
      expect((await paste("--list-types")).split("\n")).toContain("x-kde-passwordManagerHint");
      expect(await paste("--type", "x-kde-passwordManagerHint")).toBe("secret");
      // As a clipboard manager does: another program takes the clipboard and serves the same text. The
      // compositor then refuses a plain client's request to empty it.
      const manager = spawn("wl-copy", ["--foreground", "--", secret], { stdio: "ignore" });
      try {
        await waitFor("the manager to hold the clipboard", async () =>
          (await paste("--list-types")).includes("x-kde-passwordManagerHint") ? undefined : true,
        );
        expect(await paste()).toBe(secret);
        await waitFor("the clipboard to be cleared", async () => ((await paste()) === "" ? true : undefined), 45_000);
      } finally {
        manager.kill();
      }
    });

    it("clears a pending copy when it quits", async () => {
      expect(await hostCommand(session, "clipboard_copy", { text: "pending at quit" })).toEqual({
        ok: true,
        value: null,
      });
      expect(await paste()).toBe("pending at quit");
      await session.close();
      await waitFor("the program to end", () => Promise.resolve(hasEnded(pid) ? true : undefined));
      expect(await paste()).toBe("");
    });
  });

  describe("brought forward", () => {
    const dirs = freshUserDirs();
    let trayHost: Awaited<ReturnType<typeof startTrayHost>>;
    let shortcuts: Awaited<ReturnType<typeof startPortal>>;
    let program: Launched;

    beforeAll(async () => {
      trayHost = await startTrayHost();
      shortcuts = await startPortal();
      // The program's Wayland requests, to see which activation token it spends.
      program = launch({ ...dirs, WAYLAND_DEBUG: "client" });
      await waitFor("the shortcut to be bound", async () =>
        (await shortcuts.calls()).includes("BindShortcuts") ? true : undefined,
      );
    });

    afterAll(async () => {
      program.child.kill("SIGTERM");
      await program.exited;
      await shortcuts?.stop();
      await trayHost?.stop();
    });

    it.each([
      { by: "the portal's shortcut", token: null },
      { by: "the portal's shortcut", token: "token-of-the-desktop" },
      { by: "a second start", token: null },
      { by: "a second start", token: "token-of-the-launcher" },
    ])("by $by brings the hidden window back, focused, asking with the token $token", async ({ by, token }) => {
      const pid = program.child.pid!;
      await shownWindow(pid);
      await closeWindow(pid);
      await waitHidden(pid);
      const logged = program.output().length;
      if (by === "a second start") {
        const second = launch({ ...dirs, ...(token === null ? {} : { XDG_ACTIVATION_TOKEN: token }) });
        expect(await second.exited).toBe(0);
      } else {
        await shortcuts.press(token ?? "");
      }
      expect((await shownWindow(pid)).focused).toBe(true);
      if (token !== null) {
        await waitFor("the token in an activation request", async () =>
          activationTokens(program.output().slice(logged)).includes(token) ? true : undefined,
        );
      }
      // A second press while shown keeps the one window.
      await shortcuts.press(token ?? "");
      expect(await swayWindows(pid)).toHaveLength(1);
      expect(program.child.exitCode).toBeNull();
    });
  });

  describe.each([
    { without: "no portal", portal: null, why: "the desktop portal offers no GlobalShortcuts interface" },
    { without: "a refused binding", portal: { refuse: true }, why: "the desktop did not bind the shortcut (answer 1)" },
  ])("with $without", ({ portal: parameters, why }) => {
    const dirs = freshUserDirs();
    let shortcuts: Awaited<ReturnType<typeof startPortal>> | undefined;
    let program: Launched;

    beforeAll(async () => {
      if (parameters !== null) shortcuts = await startPortal(parameters);
      program = launch(dirs);
    });

    afterAll(async () => {
      program.child.kill("SIGTERM");
      await program.exited;
      await shortcuts?.stop();
    });

    it("starts normally and says once in its log why there is no shortcut", async () => {
      await shownWindow(program.child.pid!);
      await waitFor("the reason in the log", async () => (program.output().includes(noShortcut) ? true : undefined));
      const lines = program
        .output()
        .split("\n")
        .filter((line) => line.startsWith(noShortcut));
      expect(lines).toHaveLength(1);
      expect(lines[0]).toContain(why);
      expect(program.child.exitCode).toBeNull();
    });
  });
});
