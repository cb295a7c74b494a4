// The Wayland side of the private desktop (scripts/with-desktop with NUVREL_DISPLAY_SERVER=wayland):
// windows as sway sees them, and the screen as grim takes it.
import { tool, waitFor } from "./wait";

export const onWayland = process.env.NUVREL_DISPLAY_SERVER === "wayland";

export interface SwayWindow {
  readonly appId: string | null;
  readonly name: string | null;
  readonly focused: boolean;
  readonly rect: { readonly x: number; readonly y: number; readonly width: number; readonly height: number };
}

interface SwayNode {
  pid?: number;
  app_id?: string | null;
  name?: string | null;
  focused?: boolean;
  type?: string;
  rect?: SwayWindow["rect"];
  nodes?: SwayNode[];
  floating_nodes?: SwayNode[];
}

function* windowsIn(node: SwayNode): Generator<SwayNode> {
  if (node.pid !== undefined && (node.type === "con" || node.type === "floating_con")) yield node;
  for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) yield* windowsIn(child);
}

/** The mapped toplevel windows of a process; a hidden GTK window has none on Wayland. */
export async function swayWindows(pid: number): Promise<SwayWindow[]> {
  const tree = JSON.parse(await tool("swaymsg", "-r", "-t", "get_tree")) as SwayNode;
  return [...windowsIn(tree)]
    .filter((node) => node.pid === pid)
    .map((node) => ({
      appId: node.app_id ?? null,
      name: node.name ?? null,
      focused: node.focused === true,
      rect: node.rect ?? { x: 0, y: 0, width: 0, height: 0 },
    }));
}

export async function shownWindow(pid: number): Promise<SwayWindow> {
  return waitFor("the window to show", async () => (await swayWindows(pid))[0]);
}

export async function waitHidden(pid: number): Promise<void> {
  await waitFor("the window to hide", async () => ((await swayWindows(pid)).length === 0 ? true : undefined));
}

/** Asks the window to close, as its close button does. */
export async function closeWindow(pid: number): Promise<void> {
  await tool("swaymsg", `[pid=${String(pid)}]`, "kill");
}

/** Colours present in a region of the Wayland screen, as lower-case "#rrggbb". */
export async function waylandColours(file: string, rect: SwayWindow["rect"]): Promise<Set<string>> {
  const { x, y, width, height } = rect;
  await tool("grim", "-g", `${String(x)},${String(y)} ${String(width)}x${String(height)}`, file);
  const histogram = await tool("convert", file, "-format", "%c", "histogram:info:-");
  return new Set([...histogram.matchAll(/#([0-9A-Fa-f]{6})\b/g)].map((m) => `#${m[1]!.toLowerCase()}`));
}
