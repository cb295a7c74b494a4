// Small valid records as the service sends them, for tests to start from and spoil.

export const origin = "https://service.test";
export const token = `nvd_${"A".repeat(40)}a-_`;
export const itemId = "3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b";
export const collectionId = "0c9e6a52-2d1b-4c3a-9f8e-7d6c5b4a3921";
export const deviceId = "5d41402a-bc4b-4a76-b971-9d911017c592";
export const b64 = "AAECAwQFBgcICQoLDA0ODw==";
export const share44 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

export const kdfParams = { memoryKib: 65536, iterations: 3, parallelism: 1 };

export const preloginRecord = { kdfSalt: b64, kdfParams };

export const tokenRecord = { token, deviceId };

export const vaultKeyRecord = {
  wrappedVaultKey: b64,
  wrapIv: "AAECAwQFBgcICQoL",
  wrapTag: b64,
  kdfSalt: b64,
  kdfParams,
};

const sealedItem = {
  id: itemId,
  ciphertext: b64,
  iv: b64,
  tag: b64,
  encryptedName: b64,
  nameIv: b64,
  nameTag: b64,
};

export const itemRecord = {
  ...sealedItem,
  version: 3,
  revision: 17,
  updatedAt: "2026-12-01T10:00:00Z",
};

export const tombstone = { id: itemId, version: 4, revision: 18, deleted: true };

export const folderRecord = { ciphertext: b64, iv: b64, tag: b64, version: 2 };

export const sharedItemRecord = {
  ...sealedItem,
  keyVersion: 1,
  version: 5,
  updatedAt: "2026-12-01T10:00:00Z",
};

export const collection = {
  id: collectionId,
  encryptedName: b64,
  nameIv: b64,
  nameTag: b64,
  keyVersion: 1,
  permission: "EDIT",
  seal: { keyVersion: 1, ephemeralPublicKey: b64, keyIv: b64, sealedKey: b64, keyTag: b64 },
  items: [sharedItemRecord],
};

export const sharedListing = {
  userId: "user-1",
  keys: { publicKey: b64, encryptedPrivateKey: b64, privateKeyIv: b64, privateKeyTag: b64 },
  collections: [collection],
};

export const device = {
  id: deviceId,
  name: "Nuvrel — Windows",
  platform: "WINDOWS",
  lastSeenAt: "2026-12-01T10:00:00Z",
  createdAt: null,
  current: true,
};

/** A copy of `record` without `key`. */
export function without<T extends object>(record: T, key: keyof T): Partial<T> {
  const { [key]: _, ...rest } = record;
  return rest as Partial<T>;
}
