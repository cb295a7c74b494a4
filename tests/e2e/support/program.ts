// The real program inside the private desktop of scripts/with-desktop: where it is, its per-user folders, starting
// it, its keyring entries, and its processes, known by PID.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { tool } from "./wait";

const run = promisify(execFile);

export function programPath(): string {
  const path = process.env.NUVREL_BIN;
  if (path === undefined || path === "") throw new Error("NUVREL_BIN is not set (run through make test)");
  return path;
}

export function requireDisplay(): void {
  if (process.env.DISPLAY === undefined && process.env.WAYLAND_DISPLAY === undefined) {
    throw new Error("no DISPLAY or WAYLAND_DISPLAY: run inside scripts/with-desktop");
  }
}

/**
 * Fresh per-user folders, so each test starts like a new installation, for an Arabic-speaking user (the interface's
 * default language); GLib reads LANGUAGE whether or not that locale is installed.
 */
export function freshUserDirs(): Record<string, string> {
  const root = mkdtempSync(join(tmpdir(), "nuvrel-e2e-"));
  return {
    LANGUAGE: "ar_IQ",
    XDG_DATA_HOME: join(root, "data"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_CONFIG_HOME: join(root, "config"),
  };
}

export interface Launched {
  readonly child: ChildProcess;
  readonly exited: Promise<number | null>;
  output(): string;
}

export function launch(env: Record<string, string>, args: string[] = []): Launched {
  const child = spawn(programPath(), args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout?.on("data", (chunk: Buffer) => (output += chunk.toString()));
  child.stderr?.on("data", (chunk: Buffer) => (output += chunk.toString()));
  const exited = new Promise<number | null>((resolve) => child.on("exit", (code) => resolve(code)));
  return { child, exited, output: () => output };
}

/**
 * Removes what the program keeps in the Secret Service. The keyring belongs to the test desktop, not to the per-test
 * folders, so a sign-in left there makes the next test's program start locked.
 */
export async function clearKeyring(): Promise<void> {
  for (const key of ["session", "pin", "hello"]) {
    await run("secret-tool", ["clear", "service", "com.nuvrel.desktop", "key", key]).catch(() => undefined);
  }
}

export async function processesOf(path: string): Promise<number[]> {
  const out = await tool("pgrep", "-f", "-x", path).catch(() => "");
  return out
    .split("\n")
    .filter((line) => line !== "")
    .map(Number);
}

/** True once the process is gone or only waits to be reaped. */
export function hasEnded(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${String(pid)}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return true;
  }
}

/** The processes a process started (WebKit's web and network processes, for the program); none once it ended. */
export function childProcesses(pid: number): number[] {
  try {
    const children = readFileSync(`/proc/${String(pid)}/task/${String(pid)}/children`, "utf8").trim();
    return children === "" ? [] : children.split(/\s+/).map(Number);
  } catch {
    return [];
  }
}
