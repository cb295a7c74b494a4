// The session's adapters over host commands: the secure store, the authenticator and the
// offline-copy file. Reads validate every entry; a failing store command is not caught here, so
// the session operation that asked ends with "error".
import type { HelloApiClient } from "../api/client";
import { hello as helloKeys } from "../crypto/hello";
import type { Host, HostResult, StoreKey } from "./host";
import { offlineCopyInSlices, pageSlices, readOfflineCopy } from "./offline-copy";
import type { OfflineCopySetting } from "./local-settings";
import {
  helloEntryText,
  pinEntryText,
  readHelloEntryFor,
  readPinEntry,
  readPinEntryFor,
  readSessionEntry,
  sessionEntryText,
} from "./stored";
import type { HelloAdapter, OfflineCopyStore, SecureStore } from "./types";

type StoreCommands = Pick<Host, "storeGet" | "storeSet" | "storeDelete">;

/** The answer's value; a refusal becomes an error with the host's text. */
function valueOf<T>(result: HostResult<T>): T {
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

function storeEntries(host: StoreCommands) {
  return {
    get: async (key: StoreKey): Promise<string | null> => valueOf(await host.storeGet(key)),
    set: async (key: StoreKey, value: string): Promise<void> => {
      valueOf(await host.storeSet(key, value));
    },
    remove: async (key: StoreKey): Promise<void> => {
      valueOf(await host.storeDelete(key));
    },
  };
}

export function hostSecureStore(host: StoreCommands): SecureStore {
  const entries = storeEntries(host);
  return {
    loadSession: async () => readSessionEntry(await entries.get("session")),
    saveSession: (session) => entries.set("session", sessionEntryText(session)),
    loadPin: async (deviceId) => readPinEntryFor(await entries.get("pin"), deviceId),
    savePin: (record) => entries.set("pin", pinEntryText(record)),
    deletePin: async (deviceId) => {
      // One record per installation: a valid record of another device id is not ours to remove.
      const stored = readPinEntry(await entries.get("pin"));
      if (stored === null || stored.deviceId === deviceId) await entries.remove("pin");
    },
    clear: async () => {
      await entries.remove("session");
      await entries.remove("pin");
    },
    clearSession: () => entries.remove("session"),
  };
}

/** The authenticator through the host; its failures read as unavailable, cancelled, no signature. */
export function hostHelloAdapter(
  host: StoreCommands & Pick<Host, "helloAvailable" | "helloCreate" | "helloSign">,
  api: HelloApiClient,
): HelloAdapter {
  const entries = storeEntries(host);
  return {
    available: async () => {
      const answer = await host.helloAvailable();
      return answer.ok && answer.value;
    },
    createKey: async () => {
      const answer = await host.helloCreate();
      return answer.ok && answer.value;
    },
    sign: async (challenge) => {
      const answer = await host.helloSign(challenge);
      return answer.ok ? answer.value : null;
    },
    loadBlob: async (deviceId) => readHelloEntryFor(await entries.get("hello"), deviceId),
    saveBlob: (record) => entries.set("hello", helloEntryText(record)),
    deleteBlob: () => entries.remove("hello"),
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
export function hostOfflineCopyStore(
  host: Pick<Host, "cacheRead" | "cacheWrite" | "cacheDelete">,
  setting: Pick<OfflineCopySetting, "get">,
): OfflineCopyStore {
  return {
    load: async () => {
      if (!setting.get()) return null;
      const answer = await host.cacheRead();
      // An unreadable copy is no copy.
      return answer.ok ? readOfflineCopy(answer.value) : null;
    },
    save: async (copy) => {
      if (!setting.get()) return;
      // A whole vault's text: made in slices so that the list stays smooth during a sync.
      valueOf(await host.cacheWrite(await offlineCopyInSlices(copy, pageSlices())));
    },
    clear: async () => {
      valueOf(await host.cacheDelete());
    },
  };
}
