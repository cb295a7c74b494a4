// Private D-Bus peers for the desktop tests: a second bus daemon standing in for the system bus,
// python3-dbusmock services on it or on the session bus, and gdbus calls.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";
import { sleep, waitFor } from "./wait";

const run = promisify(execFile);
// Debian's interpreter: python3-dbusmock and its modules are installed for it.
const python = "/usr/bin/python3";

export interface Bus {
  readonly address: string;
  stop(): void;
}

/** A bus daemon of its own, used as the system bus by the program and the mocks. */
export async function startPrivateBus(): Promise<Bus> {
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  let output = "";
  daemon.stdout?.on("data", (chunk: Buffer) => (output += chunk.toString()));
  const address = await waitFor("the private bus", async () => output.split("\n")[0] || undefined, 10_000);
  return { address, stop: () => daemon.kill() };
}

export type BusKind = "session" | { system: string };

function busEnv(bus: BusKind): NodeJS.ProcessEnv {
  return bus === "session" ? process.env : { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: bus.system };
}

function busFlag(bus: BusKind): string {
  return bus === "session" ? "--session" : "--system";
}

/** gdbus call; the answer in GVariant text. */
export async function busCall(
  bus: BusKind,
  dest: string,
  path: string,
  method: string,
  ...args: string[]
): Promise<string> {
  const { stdout } = await run(
    "gdbus",
    ["call", busFlag(bus), "--dest", dest, "--object-path", path, "--method", method, "--", ...args],
    { env: busEnv(bus), encoding: "utf8" },
  );
  return stdout.trim();
}

/** Has a python3-dbusmock object send `member` of `iface` with one boolean, as the service it stands for would. */
export async function mockSignal(
  bus: BusKind,
  dest: string,
  path: string,
  iface: string,
  member: string,
  value: boolean,
): Promise<void> {
  await busCall(bus, dest, path, "org.freedesktop.DBus.Mock.EmitSignal", iface, member, "b", `[<${String(value)}>]`);
}

/** A python3-dbusmock service; resolves once it answers on the bus. */
export async function startMock(bus: BusKind, args: string[], dest: string, path: string): Promise<ChildProcess> {
  const mock = spawn(python, ["-m", "dbusmock", busFlag(bus), ...args], { env: busEnv(bus), stdio: "ignore" });
  await waitFor(`the mock ${dest}`, async () => {
    await busCall(bus, dest, path, "org.freedesktop.DBus.Peer.Ping");
    return true;
  });
  return mock;
}

/** Ends a session-bus mock and waits until its name is gone, so that a program started next no longer finds it. */
async function stopMock(mock: ChildProcess, name: string): Promise<void> {
  mock.kill();
  await waitFor(`${name} to leave the bus`, () =>
    busCall("session", "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", name).then(
      (answer) => (answer.includes("false") ? true : undefined),
    ),
  );
}

export const logind = "org.freedesktop.login1";
export const logindPath = "/org/freedesktop/login1";

/** A private system bus with a mocked logind holding one session, "c1" of seat0; the program joins it by the env. */
export async function startLogind(): Promise<{
  readonly system: Bus;
  readonly env: Record<string, string>;
  stop(): void;
}> {
  const system = await startPrivateBus();
  const mock = await startMock({ system: system.address }, ["--template", "logind"], logind, logindPath);
  await busCall(
    { system: system.address },
    logind,
    logindPath,
    "org.freedesktop.DBus.Mock.AddSession",
    "c1",
    "seat0",
    "1000",
    "tester",
    "true",
  );
  return {
    system,
    env: { DBUS_SYSTEM_BUS_ADDRESS: system.address, XDG_SESSION_ID: "c1" },
    stop: () => {
      mock.kill();
      system.stop();
    },
  };
}

/** A tray host: the StatusNotifierWatcher that takes every item and remembers its calls. */
export async function startTrayHost(): Promise<{ stop(): Promise<void>; items(): Promise<string[]> }> {
  const name = "org.kde.StatusNotifierWatcher";
  const path = "/StatusNotifierWatcher";
  const mock = await startMock("session", ["--template", join(__dirname, "tray_host_template.py")], name, path);
  return {
    // Until the name is gone from the bus, a program started next still sees a tray and hides on close.
    stop: () => stopMock(mock, name),
    items: async () => {
      const calls = await busCall("session", name, path, "org.freedesktop.DBus.Mock.GetCalls");
      return [...calls.matchAll(/'RegisterStatusNotifierItem', \[<'([^']+)'>\]/g)].map((m) => m[1]!);
    },
  };
}

const portal = "org.freedesktop.portal.Desktop";
const portalPath = "/org/freedesktop/portal/desktop";

/**
 * The desktop portal's GlobalShortcuts interface (global_shortcuts_template.py, whose docstring names the parameters),
 * and the person's hand on it: pressing the bound shortcut, or picking another combination in the desktop's settings.
 */
export async function startPortal(parameters: Record<string, unknown> = {}) {
  const template = join(__dirname, "global_shortcuts_template.py");
  const mock = await startMock(
    "session",
    ["--template", template, "--parameters", JSON.stringify(parameters)],
    portal,
    portalPath,
  );
  const mockCall = (method: string, ...args: string[]) =>
    busCall("session", portal, portalPath, `org.freedesktop.DBus.Mock.${method}`, ...args);
  return {
    calls: () => mockCall("GetCalls"),
    press: (token: string) => mockCall("Press", "show-window", token),
    changeTrigger: (trigger: string) => mockCall("ChangeTrigger", trigger),
    stop: () => stopMock(mock, portal),
  };
}

/** Activates a tray menu item by its label, as a tray host does when it is chosen. */
export async function activateTrayItem(item: string, label: string): Promise<void> {
  const layout = await busCall("session", item, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]");
  const found = [...layout.matchAll(/\((\d+), \{[^}]*'label': <'([^']*)'>/g)].find((m) => m[2] === label);
  if (found === undefined) throw new Error(`no tray item "${label}" in ${layout}`);
  await busCall("session", item, "/MenuBar", "com.canonical.dbusmenu.Event", found[1]!, "clicked", "<int32 0>", "0");
}

export { sleep };
