// The X11 side of the private desktop (Xvfb and openbox): the program's windows as xdotool and xwininfo see
// them, and the screen as ImageMagick takes it.
import { tool, waitFor } from "./wait";

/** Top-level windows titled exactly "Nuvrel" that belong to the given process. */
export async function windowsOf(pid: number): Promise<string[]> {
  const out = await tool("xdotool", "search", "--pid", String(pid), "--name", "^Nuvrel$").catch(() => "");
  return out.split("\n").filter((line) => line !== "");
}

export interface WindowInfo {
  readonly id: string;
  readonly width: number;
  readonly height: number;
  readonly x: number;
  readonly y: number;
  readonly mapState: string;
}

export async function windowInfo(id: string): Promise<WindowInfo> {
  const out = await tool("xwininfo", "-id", id);
  const field = (name: string): string => out.match(new RegExp(`${name}:\\s+(\\S+)`))?.[1] ?? "";
  return {
    id,
    width: Number(field("Width")),
    height: Number(field("Height")),
    x: Number(field("Absolute upper-left X")),
    y: Number(field("Absolute upper-left Y")),
    mapState: field("Map State"),
  };
}

/** The program's main window: the one of its windows that has the main window's size class. */
export async function mainWindow(pid: number): Promise<WindowInfo> {
  return waitFor("the main window", async () => {
    for (const id of await windowsOf(pid)) {
      const info = await windowInfo(id);
      if (info.width >= 380 && info.height >= 560) return info;
    }
    return undefined;
  });
}

/** Colours present in a region of the screen, as lower-case "#rrggbb". */
export async function screenColours(file: string, region?: WindowInfo): Promise<Set<string>> {
  await tool("import", "-window", "root", file);
  const crop = region ? ["-crop", `${region.width}x${region.height}+${region.x}+${region.y}`] : [];
  const histogram = await tool("convert", file, ...crop, "-format", "%c", "histogram:info:-");
  return new Set([...histogram.matchAll(/#([0-9A-Fa-f]{6})\b/g)].map((m) => `#${m[1]!.toLowerCase()}`));
}
