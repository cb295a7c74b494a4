// The real program in a private desktop: its window, its page, hiding, and a second launch.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { join } from "node:path";
import { freshUserDirs, launch, processesOf, programPath, requireDisplay, type Launched } from "./support/program";
import { sleep, tool, waitFor } from "./support/wait";
import { mainWindow, screenColours, windowInfo } from "./support/x11";
import { startTrayHost } from "./support/buses";

describe("desktop window", () => {
  const dirs = freshUserDirs();
  let program: Launched;
  // Closing hides the window only where a tray icon can bring it back.
  let trayHost: Awaited<ReturnType<typeof startTrayHost>>;

  beforeAll(async () => {
    requireDisplay();
    trayHost = await startTrayHost();
    program = launch(dirs);
  });

  afterAll(async () => {
    program.child.kill("SIGTERM");
    await program.exited;
    await trayHost?.stop();
  });

  it("opens the main window at its size with the rendered loading screen", async () => {
    const window = await mainWindow(program.child.pid!);
    await waitFor("the window to map", async () =>
      (await windowInfo(window.id)).mapState === "IsViewable" ? true : undefined,
    );
    expect(await windowInfo(window.id)).toMatchObject({ width: 1100, height: 760, mapState: "IsViewable" });
    expect((await tool("xdotool", "getwindowname", window.id)).trim()).toBe("Nuvrel");

    // The logo's two greens and the page background only appear once the page has painted.
    const shot = join(dirs.XDG_CACHE_HOME!, "..", "window.png");
    await waitFor("the page to paint", async () => {
      const colours = await screenColours(shot, window);
      return ["#047857", "#059669", "#f8faf9"].every((c) => colours.has(c)) ? true : undefined;
    });
  });

  it("cannot be made smaller than its minimum size", async () => {
    const window = await mainWindow(program.child.pid!);
    await tool("xdotool", "windowsize", window.id, "200", "200");
    await sleep(500);
    const after = await windowInfo(window.id);
    expect(after.width).toBeGreaterThanOrEqual(380);
    expect(after.height).toBeGreaterThanOrEqual(560);
    await tool("xdotool", "windowsize", window.id, "1100", "760");
  });

  it("hides on close and lives on; a second launch brings it back and exits", async () => {
    const window = await mainWindow(program.child.pid!);
    await tool("wmctrl", "-i", "-c", window.id);
    await waitFor("the window to hide", async () =>
      (await windowInfo(window.id)).mapState === "IsUnMapped" ? true : undefined,
    );
    expect(program.child.exitCode).toBeNull();

    const second = launch(dirs);
    expect(await second.exited).toBe(0);
    await waitFor("the window to show again", async () =>
      (await windowInfo(window.id)).mapState === "IsViewable" ? true : undefined,
    );
    expect(await processesOf(programPath())).toEqual([program.child.pid]);
  });

  it("a second launch restores a minimised window", async () => {
    const window = await mainWindow(program.child.pid!);
    await tool("xdotool", "windowminimize", "--sync", window.id);
    expect((await windowInfo(window.id)).mapState).toBe("IsUnMapped");
    const second = launch(dirs);
    expect(await second.exited).toBe(0);
    await waitFor("the window to be restored", async () =>
      (await windowInfo(window.id)).mapState === "IsViewable" ? true : undefined,
    );
    const active = await waitFor("the window to take focus", async () => {
      const id = (await tool("xdotool", "getactivewindow")).trim();
      return id === window.id ? id : undefined;
    });
    expect(active).toBe(window.id);
  });

  it("fails with the fatal start-up message when it cannot open a window", async () => {
    const headless = launch({ ...freshUserDirs(), DISPLAY: "", WAYLAND_DISPLAY: "" });
    expect(await headless.exited).not.toBe(0);
    expect(headless.output()).toContain("error while running Nuvrel: cannot open display");
  });

  it("quits cleanly on SIGTERM", async () => {
    program.child.kill("SIGTERM");
    expect(await program.exited).toBe(0);
  });
});
