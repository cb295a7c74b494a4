// Test support: a host that keeps its store entries and the copy file in memory, with an
// authenticator whose signature is a keyed hash of the challenge (deterministic, as the real one
// must be; a new key stands for a replaced authenticator).
import { createHmac } from "node:crypto";
import { HelloApiClient } from "../api/client";
import { HttpFailure, type HttpFacility } from "../api/http";
import { pin } from "../crypto/pin";
import { CryptoError } from "../crypto/errors";
import { hostHelloAdapter, hostOfflineCopyStore, hostSecureStore } from "../session/host-adapters";
import {
  type EscapedText,
  type Host,
  type HostCommandName,
  hostCommands,
  type HostEventName,
  type HostResult,
  type StoreKey,
} from "../session/host";
import type { OfflineCopySetting } from "../session/local-settings";
import { harness, type Harness, origin } from "./test-service";
import type { VaultDeps } from "../session/types";

export interface HostCall {
  readonly name: HostCommandName;
  readonly args: Readonly<Record<string, unknown>>;
}

export class FakeHost implements Host {
  readonly entries = new Map<string, string>();
  cacheFile: string | null = null;
  readonly calls: HostCall[] = [];
  readonly failing = new Set<HostCommandName>();
  authenticatorAvailable = true;
  trigger: string | null = "Ctrl+Shift+Space";
  authenticatorCreates = true;
  /** Null: the user cancels the prompt. */
  signingKey: string | null = "authenticator-key-1";
  readonly listeners = new Map<HostEventName, Set<(payload: unknown) => void>>();

  /** `service`: where `http` sends; without it every request fails. */
  constructor(private readonly service?: HttpFacility) {}

  private answer<T>(name: HostCommandName, args: Record<string, unknown>, run: () => T): Promise<HostResult<T>> {
    this.calls.push({ name, args });
    if (this.failing.has(name)) return Promise.resolve({ ok: false, error: "host refused" });
    return Promise.resolve({ ok: true, value: run() });
  }

  readonly storeGet = (key: StoreKey) =>
    this.answer(hostCommands.storeGet, { key }, () => this.entries.get(key) ?? null);
  readonly storeSet = (key: StoreKey, value: string) =>
    this.answer(hostCommands.storeSet, { key, value }, () => {
      this.entries.set(key, value);
      return null;
    });
  readonly storeDelete = (key: StoreKey) =>
    this.answer(hostCommands.storeDelete, { key }, () => {
      this.entries.delete(key);
      return null;
    });
  // Like a host without native key derivation: the page falls back to its own build.
  readonly kdfArgon2id = () => {
    this.calls.push({ name: hostCommands.kdfArgon2id, args: {} });
    return Promise.resolve<HostResult<Uint8Array>>({ ok: false, error: 'unknown command "kdf_argon2id"' });
  };
  readonly cacheRead = () => this.answer(hostCommands.cacheRead, {}, () => this.cacheFile);
  readonly cacheWrite = (written: string | EscapedText) => {
    // As the host reads it: the escaped parts are one JSON string.
    const value = typeof written === "string" ? written : (JSON.parse(`"${written.escaped.join("")}"`) as string);
    return this.answer(hostCommands.cacheWrite, { value }, () => {
      this.cacheFile = value;
      return null;
    });
  };
  readonly cacheDelete = () =>
    this.answer(hostCommands.cacheDelete, {}, () => {
      this.cacheFile = null;
      return null;
    });
  readonly clipboardCopy = (text: string) => this.answer(hostCommands.clipboardCopy, { text }, () => null);
  readonly openSettingsPage = () => this.answer(hostCommands.openSettingsPage, {}, () => null);
  readonly openLegalPage = (page: string) => this.answer(hostCommands.openLegalPage, { page }, () => null);
  readonly trayLabels = (labels: { open: string; lock: string; quit: string }) =>
    this.answer(hostCommands.trayLabels, { ...labels }, () => null);
  readonly shortcutTrigger = () => this.answer(hostCommands.shortcutTrigger, {}, () => this.trigger);
  readonly helloAvailable = () => this.answer(hostCommands.helloAvailable, {}, () => this.authenticatorAvailable);
  readonly helloCreate = () => this.answer(hostCommands.helloCreate, {}, () => this.authenticatorCreates);
  readonly helloSign = (challenge: Uint8Array) =>
    this.answer(hostCommands.helloSign, { challenge: Array.from(challenge) }, () =>
      this.signingKey === null
        ? null
        : new Uint8Array(createHmac("sha256", this.signingKey).update(challenge).digest()),
    );
  readonly updateCheck = () => this.answer(hostCommands.updateCheck, {}, () => null);
  readonly updateInstall = () => this.answer(hostCommands.updateInstall, {}, () => false);
  /** What the save dialog answers: a path, or null for a cancel. */
  savePath: string | null = "/home/person/export";
  readonly savedFiles = new Map<string, Uint8Array>();
  readonly fileSave = (name: string, bytes: Uint8Array) =>
    this.answer(hostCommands.fileSave, { name, size: bytes.length }, () => {
      if (this.savePath !== null) this.savedFiles.set(this.savePath, bytes.slice());
      return this.savePath;
    });

  readonly listen: Host["listen"] = (event, handler) => {
    const set = this.listeners.get(event) ?? new Set();
    this.listeners.set(event, set);
    const entry = (payload: unknown): void => {
      (handler as (payload: unknown) => void)(payload);
    };
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  };

  /** Delivers a host event to every listener. */
  emit(event: HostEventName, payload: unknown): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(payload);
  }

  readonly http: Host["http"] = async (url, request) => {
    if (this.service === undefined) throw new HttpFailure("no service");
    const answer = await this.service(url, request);
    return { status: answer.status, headers: {}, text: () => answer.text() };
  };

  named(name: HostCommandName): HostCall[] {
    return this.calls.filter((call) => call.name === name);
  }
}

/** The PIN steps with Argon2id's place taken by one SHA-256, checks kept. */
export const fastPin: typeof pin = {
  ...pin,
  derivePinKey: async (text, pinSalt) => {
    if (typeof text !== "string" || !/^[0-9]{4}$/.test(text))
      throw new CryptoError("invalid-input", "PIN must be 4 digits");
    return new Uint8Array(
      await crypto.subtle.digest("SHA-256", new Uint8Array([...new TextEncoder().encode(text), ...pinSalt])),
    );
  },
};

export function memorySetting(on = true): OfflineCopySetting & { on: boolean } {
  const setting = { on, get: () => setting.on, set: (value: boolean) => void (setting.on = value) };
  return setting;
}

export interface HostHarness extends Harness {
  readonly host: FakeHost;
  readonly setting: ReturnType<typeof memorySetting>;
}

/** The scripted service with the real host adapters over a fake host. */
export function hostHarness(overrides: Partial<VaultDeps> = {}): HostHarness {
  const host = new FakeHost();
  const setting = memorySetting();
  const base = harness();
  const deps: VaultDeps = {
    ...base.deps,
    store: hostSecureStore(host),
    cache: hostOfflineCopyStore(host, setting),
    hello: hostHelloAdapter(host, new HelloApiClient(origin, base.service.http)),
    pin: fastPin,
    ...overrides,
  };
  return { ...base, deps, host, setting };
}
