// The session's adapters over host commands: the secure store, the authenticator and the
// offline-copy file. Reads validate every entry; a failing store command is not caught here, so
// the session operation that asked ends with "error".
import type { HelloApiClient } from "../api/client";
import { hello as helloKeys } from "../crypto/hello";
import type { HostInvoke } from "./host-commands";
import { offlineCopyText, readOfflineCopy } from "./offline-copy";
import type { OfflineCopySetting } from "./local-settings";
import {
  helloEntryText,
  pinEntryText,
  readHelloEntryFor,
  readPinEntry,
  readPinEntryFor,
  readSessionEntry,
  sessionEntryText,
  type StoreKey,
} from "./stored";
import type { HelloAdapter, OfflineCopyStore, SecureStore } from "./types";

const storeGet = (invoke: HostInvoke, key: StoreKey): Promise<unknown> => invoke("store_get", { key });
const storeSet = async (invoke: HostInvoke, key: StoreKey, value: string): Promise<void> => {
  await invoke("store_set", { key, value });
};
const storeDelete = async (invoke: HostInvoke, key: StoreKey): Promise<void> => {
  await invoke("store_delete", { key });
};

export function hostSecureStore(invoke: HostInvoke): SecureStore {
  return {
    loadSession: async () => readSessionEntry(await storeGet(invoke, "session")),
    saveSession: (session) => storeSet(invoke, "session", sessionEntryText(session)),
    loadPin: async (deviceId) => readPinEntryFor(await storeGet(invoke, "pin"), deviceId),
    savePin: (record) => storeSet(invoke, "pin", pinEntryText(record)),
    deletePin: async (deviceId) => {
      // One record per installation: a valid record of another device id is not ours to remove.
      const stored = readPinEntry(await storeGet(invoke, "pin"));
      if (stored === null || stored.deviceId === deviceId) await storeDelete(invoke, "pin");
    },
    clear: async () => {
      await storeDelete(invoke, "session");
      await storeDelete(invoke, "pin");
    },
    clearSession: () => storeDelete(invoke, "session"),
  };
}

function asBytes(answer: unknown): Uint8Array | null {
  if (!Array.isArray(answer)) return null;
  const valid = answer.every(
    (value) => typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= 255,
  );
  return valid ? Uint8Array.from(answer as number[]) : null;
}

/** The authenticator through the host; its failures read as unavailable, cancelled, no signature. */
export function hostHelloAdapter(invoke: HostInvoke, api: HelloApiClient): HelloAdapter {
  const yes = (name: "hello_available" | "hello_create") => () =>
    invoke(name).then(
      (answer) => answer === true,
      () => false,
    );
  return {
    available: yes("hello_available"),
    createKey: yes("hello_create"),
    sign: async (challenge) => {
      try {
        return asBytes(await invoke("hello_sign", { challenge: Array.from(challenge) }));
      } catch {
        return null;
      }
    },
    loadBlob: async (deviceId) => readHelloEntryFor(await storeGet(invoke, "hello"), deviceId),
    saveBlob: (record) => storeSet(invoke, "hello", helloEntryText(record)),
    deleteBlob: () => storeDelete(invoke, "hello"),
    challenge: helloKeys.challenge,
    deriveWrapKey: helloKeys.deriveWrapKey,
    wrap: helloKeys.wrap,
    unwrap: helloKeys.unwrap,
    setup: api.helloSetup,
    unlock: api.helloUnlock,
    disable: api.helloDisable,
  };
}

/** The copy file; with the setting off nothing is read or written, but it can still be deleted. */
export function hostOfflineCopyStore(invoke: HostInvoke, setting: Pick<OfflineCopySetting, "get">): OfflineCopyStore {
  return {
    load: async () => {
      if (!setting.get()) return null;
      try {
        return readOfflineCopy(await invoke("cache_read"));
      } catch {
        // An unreadable copy is no copy.
        return null;
      }
    },
    save: async (copy) => {
      if (!setting.get()) return;
      await invoke("cache_write", { value: offlineCopyText(copy) });
    },
    clear: async () => {
      await invoke("cache_delete");
    },
  };
}
