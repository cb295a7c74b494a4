// The secure store of the interface outside the host: memory only, gone with the page. It has no
// `clearSession`, so every wipe there removes the PIN record too.
import type { PinRecord } from "../crypto/pin";
import type { SecureStore, StoredSession } from "./types";

export function memorySecureStore(): SecureStore {
  let session: StoredSession | null = null;
  let pin: PinRecord | null = null;
  return {
    loadSession: async () => session,
    saveSession: async (value) => {
      session = { token: value.token, email: value.email, deviceId: value.deviceId };
    },
    loadPin: async (deviceId) => (pin !== null && pin.deviceId === deviceId ? pin : null),
    savePin: async (record) => {
      pin = record;
    },
    deletePin: async (deviceId) => {
      if (pin === null || pin.deviceId === deviceId) pin = null;
    },
    clear: async () => {
      session = null;
      pin = null;
    },
  };
}
