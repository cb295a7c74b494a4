// `buildVaultSession`: the session wired for where the page runs. Inside the host every service
// request goes through the host's HTTP client and everything kept between runs through host
// commands; in a plain browser (development) the page's own fetch, a memory-only store, and no
// offline copy or authenticator.
import { ApiClient, desktopBasePath, HelloApiClient } from "../api/client";
import { browserHttp, type HttpFacility } from "../api/http";
import { buildConfig } from "../config";
import { deriveThroughHost } from "../crypto/argon2";
import { cryptoDeps } from "./crypto-deps";
import { browserDeviceName } from "./device";
import { type Host, pageHost } from "./host";
import { hostHelloAdapter, hostOfflineCopyStore, hostSecureStore } from "./host-adapters";
import type { OfflineCopySetting } from "./local-settings";
import { memorySecureStore } from "./memory-store";
import { createVaultSession } from "./session";
import type { VaultDeps, VaultSession } from "./types";

export const idleLimitMs = 900_000;

export interface BuildOptions {
  /** The host to build on; null outside it, absent for the page's own. */
  readonly host?: Host | null;
  readonly origin?: string;
  readonly browserHttp?: HttpFacility;
  readonly deviceName?: () => string;
}

/** The VaultDeps for `host` (null: outside the host). */
export function vaultDeps(setting: OfflineCopySetting, host: Host | null, options: BuildOptions = {}): VaultDeps {
  const origin = options.origin ?? buildConfig.serviceOrigin;
  const http: HttpFacility =
    host === null ? (options.browserHttp ?? browserHttp()) : (url, request) => host.http(url, request);
  const base: Omit<VaultDeps, "store" | "cache" | "hello"> = {
    api: new ApiClient(origin, http, desktopBasePath),
    ...cryptoDeps(),
    deviceName: options.deviceName ?? browserDeviceName,
    now: () => Date.now(),
    idleMs: idleLimitMs,
  };
  if (host === null) return { ...base, store: memorySecureStore() };
  return {
    ...base,
    store: hostSecureStore(host),
    cache: hostOfflineCopyStore(host, setting),
    hello: hostHelloAdapter(host, new HelloApiClient(origin, http, desktopBasePath)),
  };
}

/** Inside the host, keys are derived natively; the WebAssembly build stays a fallback that is never loaded. */
export function deriveKeysInHost(host: Host): void {
  deriveThroughHost((password, salt, params) => host.kdfArgon2id(password, salt, params));
}

/** Called once by the app shell at start; the shell then waits for the session's `ready`. */
export function buildVaultSession(setting: OfflineCopySetting, options: BuildOptions = {}): VaultSession {
  const host = options.host === undefined ? pageHost() : options.host;
  if (host !== null) deriveKeysInHost(host);
  return createVaultSession(vaultDeps(setting, host, options));
}
