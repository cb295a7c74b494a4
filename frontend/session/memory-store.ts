// The secure store of the interface outside the host: memory only, gone with the page. It has no
// `clearSession`, so every wipe there removes the PIN record too.
import type { PinRecord } from "../crypto/pin";
import type { SecureStore, StoredSession } from "./types";

export function memorySecureStore(): SecureStore {
  let session: StoredSession | null = null;
  let pin: PinRecord | null = null;
  return {
    loadSession: () => Promise.resolve(session),
    saveSession: (value) => {
      session = { token: value.token, email: value.email, deviceId: value.deviceId };
      return Promise.resolve();
    },
    loadPin: (deviceId) => Promise.resolve(pin !== null && pin.deviceId === deviceId ? pin : null),
    savePin: (record) => {
      pin = record;
      return Promise.resolve();
    },
    deletePin: (deviceId) => {
      if (pin === null || pin.deviceId === deviceId) pin = null;
      return Promise.resolve();
    },
    clear: () => {
      session = null;
      pin = null;
      return Promise.resolve();
    },
  };
}
