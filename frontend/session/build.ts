// `buildVaultSession`: the session wired for where the page runs. Inside the host every service
// request goes through the host's HTTP client and everything kept between runs through host
// commands; in a plain browser (development) the page's own fetch, a memory-only store, and no
// offline copy or authenticator.
import { ApiClient, desktopBasePath, HelloApiClient } from "../api/client";
import { browserHttp, type HttpFacility } from "../api/http";
import { buildConfig } from "../config";
import { deriveThroughHost } from "../crypto/argon2";
import { cryptoDeps } from "./crypto-deps";
import { browserClipboard, type ClipboardDeps } from "./clipboard";
import { browserDeviceName } from "./device";
import { host as pageHost, isHost } from "./host";
import { bridgeOverHost, type HostBridge } from "./host-commands";
import { hostHelloAdapter, hostOfflineCopyStore, hostSecureStore } from "./host-adapters";
import type { OfflineCopySetting } from "./local-settings";
import { memorySecureStore } from "./memory-store";
import { createVaultSession } from "./session";
import type { VaultDeps, VaultSession } from "./types";

export const idleLimitMs = 900_000;

/** What the wiring needs of the host: its commands and its HTTP client. */
export interface HostEnvironment {
  readonly bridge: HostBridge;
  readonly http: HttpFacility;
}

/** The host of this page, or null when the page runs outside it. */
export function pageHostEnvironment(): HostEnvironment | null {
  if (!isHost()) return null;
  const host = pageHost();
  deriveThroughHost((password, salt, params) => host.kdfArgon2id(password, salt, params));
  return { bridge: bridgeOverHost(host), http: (url, request) => host.http(url, request) };
}

export interface BuildOptions {
  readonly host?: HostEnvironment | null;
  readonly origin?: string;
  readonly browserHttp?: HttpFacility;
  readonly deviceName?: () => string;
}

/** The VaultDeps for `environment` (null: outside the host). */
export function vaultDeps(
  setting: OfflineCopySetting,
  environment: HostEnvironment | null,
  options: BuildOptions = {},
): VaultDeps {
  const origin = options.origin ?? buildConfig.serviceOrigin;
  const http = environment?.http ?? options.browserHttp ?? browserHttp();
  const base: Omit<VaultDeps, "store" | "cache" | "hello"> = {
    api: new ApiClient(origin, http, desktopBasePath),
    ...cryptoDeps(),
    deviceName: options.deviceName ?? browserDeviceName,
    now: () => Date.now(),
    idleMs: idleLimitMs,
  };
  if (environment === null) return { ...base, store: memorySecureStore() };
  const { invoke } = environment.bridge;
  return {
    ...base,
    store: hostSecureStore(invoke),
    cache: hostOfflineCopyStore(invoke, setting),
    hello: hostHelloAdapter(invoke, new HelloApiClient(origin, http, desktopBasePath)),
  };
}

/** Called once by the app shell at start; the shell then waits for the session's `ready`. */
export function buildVaultSession(setting: OfflineCopySetting, options: BuildOptions = {}): VaultSession {
  const environment = options.host === undefined ? pageHostEnvironment() : options.host;
  return createVaultSession(vaultDeps(setting, environment, options));
}

/** Where a copy goes: the host's clipboard command inside the host, the page's clipboard outside it. */
export function clipboardDeps(environment: HostEnvironment | null = pageHostEnvironment()): ClipboardDeps {
  if (environment !== null) return { host: environment.bridge.invoke };
  const clipboard = browserClipboard();
  return clipboard === undefined ? {} : { clipboard };
}
