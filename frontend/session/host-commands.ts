// The page's view of the desktop host: named commands answered with a JSON value (or a failure),
// and named events. The adapters below are written against this shape so that any host, or a
// fake in tests, can stand behind them.
import type { Host, HostResult, StoreKey } from "./host";

export type HostCommandName =
  | "store_get"
  | "store_set"
  | "store_delete"
  | "cache_read"
  | "cache_write"
  | "cache_delete"
  | "hello_available"
  | "hello_create"
  | "hello_sign"
  | "clipboard_copy"
  | "tray_labels"
  | "update_check"
  | "update_install"
  | "open_settings_page";

/** Sends one command; rejects with the host's error text when the command fails. */
export type HostInvoke = (name: HostCommandName, args?: Readonly<Record<string, unknown>>) => Promise<unknown>;

/** Subscribes to a host event; resolves to the function that ends the subscription. */
export type HostListen = (event: string, handler: (payload: unknown) => void) => Promise<() => void>;

export interface HostBridge {
  readonly invoke: HostInvoke;
  readonly listen: HostListen;
}

export const lockEvent = "nuvrel://lock";

/** Subscribes and reports nothing when the subscription fails: the page works without it. */
export async function subscribeHostEvent(
  listen: HostListen,
  event: string,
  handler: (payload: unknown) => void,
): Promise<(() => void) | null> {
  try {
    return await listen(event, handler);
  } catch {
    return null;
  }
}

/** Locks the session on every lock event of the host (screen lock, sleep, tray, quit, update). */
export function lockOnHostEvent(listen: HostListen, session: { lock(): unknown }): Promise<(() => void) | null> {
  return subscribeHostEvent(listen, lockEvent, () => {
    session.lock();
  });
}

function unwrapResult<T>(result: HostResult<T>): T {
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

function text(args: Readonly<Record<string, unknown>> | undefined, name: string): string {
  const value = args?.[name];
  if (typeof value !== "string") throw new Error(`${name} must be text`);
  return value;
}

function storeKey(args: Readonly<Record<string, unknown>> | undefined): StoreKey {
  const key = text(args, "key");
  if (key !== "session" && key !== "pin" && key !== "hello") throw new Error("unknown key");
  return key;
}

/** The commands and events of the page's host (`./host`) in the shape the adapters use. */
export function bridgeOverHost(host: Host): HostBridge {
  const invoke: HostInvoke = async (name, args) => {
    switch (name) {
      case "store_get":
        return unwrapResult(await host.storeGet(storeKey(args)));
      case "store_set":
        return unwrapResult(await host.storeSet(storeKey(args), text(args, "value")));
      case "store_delete":
        return unwrapResult(await host.storeDelete(storeKey(args)));
      case "cache_read":
        return unwrapResult(await host.cacheRead());
      case "cache_write":
        return unwrapResult(await host.cacheWrite(text(args, "value")));
      case "cache_delete":
        return unwrapResult(await host.cacheDelete());
      case "clipboard_copy":
        return unwrapResult(await host.clipboardCopy(text(args, "text")));
      case "open_settings_page":
        return unwrapResult(await host.openSettingsPage());
      case "tray_labels":
        return unwrapResult(
          await host.trayLabels({ open: text(args, "open"), lock: text(args, "lock"), quit: text(args, "quit") }),
        );
      case "hello_available":
        return unwrapResult(await host.helloAvailable());
      case "hello_create":
        return unwrapResult(await host.helloCreate());
      case "hello_sign": {
        const challenge = args?.["challenge"];
        if (!Array.isArray(challenge)) throw new Error("challenge must be a list");
        const signature = unwrapResult(await host.helloSign(Uint8Array.from(challenge as number[])));
        return signature === null ? null : Array.from(signature);
      }
      case "update_check":
        return unwrapResult(await host.updateCheck());
      case "update_install":
        return unwrapResult(await host.updateInstall());
      default: {
        const never: never = name;
        throw new Error(`unknown command ${String(never)}`);
      }
    }
  };
  const listen: HostListen = async (event, handler) => {
    if (event !== "nuvrel://lock" && event !== "nuvrel://shortcut") throw new Error(`unknown event ${event}`);
    return host.listen(event, handler);
  };
  return { invoke, listen };
}
