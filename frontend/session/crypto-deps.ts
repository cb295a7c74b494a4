// The cryptography's part of VaultDeps, the same wherever the session runs.
import { base64ToBytes, bytesToBase64 } from "../crypto/base64";
import { folders } from "../crypto/folders";
import { newItemId } from "../crypto/ids";
import { openItem, sealItem } from "../crypto/items";
import { deriveKeys } from "../crypto/kdf";
import { pin } from "../crypto/pin";
import { sharing } from "../crypto/sharing";
import { unwrapVaultKey } from "../crypto/vault-key";
import type { VaultDeps } from "./types";

export type CryptoDeps = Pick<
  VaultDeps,
  | "folders"
  | "pin"
  | "deriveKeys"
  | "unwrapVaultKey"
  | "openItem"
  | "sealItem"
  | "sharing"
  | "newItemId"
  | "base64ToBytes"
  | "bytesToBase64"
>;

export function cryptoDeps(): CryptoDeps {
  return {
    folders: { open: folders.open, seal: folders.seal },
    pin,
    deriveKeys,
    unwrapVaultKey,
    openItem,
    sealItem,
    sharing,
    newItemId,
    base64ToBytes,
    bytesToBase64,
  };
}
