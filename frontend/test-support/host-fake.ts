// Test support: a host that keeps its store entries and the copy file in memory, with an
// authenticator whose signature is a keyed hash of the challenge (deterministic, as the real one
// must be; a new key stands for a replaced authenticator).
import { createHmac } from "node:crypto";
import { HelloApiClient } from "../api/client";
import { pin } from "../crypto/pin";
import { CryptoError } from "../crypto/errors";
import { hostHelloAdapter, hostOfflineCopyStore, hostSecureStore } from "../session/host-adapters";
import type { HostCommandName, HostInvoke } from "../session/host-commands";
import type { OfflineCopySetting } from "../session/local-settings";
import { harness, type Harness, origin } from "./test-service";
import type { VaultDeps } from "../session/types";

export interface HostCall {
  readonly name: HostCommandName;
  readonly args: Readonly<Record<string, unknown>> | undefined;
}

export class FakeHost {
  readonly entries = new Map<string, string>();
  cacheFile: string | null = null;
  readonly calls: HostCall[] = [];
  readonly failing = new Set<HostCommandName>();
  helloAvailable = true;
  helloCreates = true;
  /** Null: the user cancels the prompt. */
  signingKey: string | null = "authenticator-key-1";

  readonly invoke: HostInvoke = async (name, args) => {
    this.calls.push({ name, args });
    if (this.failing.has(name)) throw new Error("host refused");
    const key = String(args?.["key"]);
    switch (name) {
      case "store_get":
        return this.entries.get(key) ?? null;
      case "store_set":
        this.entries.set(key, String(args?.["value"]));
        return null;
      case "store_delete":
        this.entries.delete(key);
        return null;
      case "cache_read":
        return this.cacheFile;
      case "cache_write":
        this.cacheFile = String(args?.["value"]);
        return null;
      case "cache_delete":
        this.cacheFile = null;
        return null;
      case "hello_available":
        return this.helloAvailable;
      case "hello_create":
        return this.helloCreates;
      case "hello_sign": {
        if (this.signingKey === null) return null;
        const challenge = Buffer.from(args?.["challenge"] as number[]);
        return Array.from(createHmac("sha256", this.signingKey).update(challenge).digest());
      }
      default:
        return null;
    }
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
    store: hostSecureStore(host.invoke),
    cache: hostOfflineCopyStore(host.invoke, setting),
    hello: hostHelloAdapter(host.invoke, new HelloApiClient(origin, base.service.http)),
    pin: fastPin,
    ...overrides,
  };
  return { ...base, deps, host, setting };
}
