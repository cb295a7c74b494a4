export { bytesToBase64, base64ToBytes } from "./base64";
export { encodeUtf8, decodeUtf8, randomBytes, zeroize, concatBytes } from "./bytes";
export { CryptoError, isCryptoError, type CryptoErrorCode } from "./errors";
export { newItemId, isUuid } from "./ids";
export type { WrapKey, DataKey, SharingPrivateKey, KeyUse } from "./keys";
export { sealBlob, openBlob, wrapKeyBytes, unwrapKeyBytes, type SealedBlob } from "./seal";
export { prepareArgon2 } from "./argon2";
export {
  defaultKdfParams,
  minKdfParams,
  maxKdfParams,
  checkKdfParams,
  deriveKeys,
  deriveMasterKey,
  deriveKeysFromMasterKey,
  generateKdfSalt,
  type KdfParams,
  type DerivedKeys,
} from "./kdf";
export { createVaultKey, unwrapVaultKey, type WrappedVaultKey, type CreatedVaultKey } from "./vault-key";
export {
  generateRecoveryKey,
  formatRecoveryKey,
  deriveRecoveryKeys,
  wrapVaultKeyForRecovery,
  type RecoveryKeys,
  type RecoveryWrappedVaultKey,
} from "./recovery";
export {
  buildSignUpBody,
  deriveKeysForRecord,
  buildRecoveryKey,
  type CreatedRecoveryKey,
  type RecoveryKeyResult,
} from "./account";
export { sealItem, openItem, type ItemPayload, type SealedItem } from "./items";
export {
  folders,
  sealFolders,
  openFolders,
  validateFolders,
  addFolder,
  renameFolder,
  removeFolder,
  applyFolderEdit,
  type Folder,
  type FolderEdit,
  type FolderEditError,
  type FolderEditResult,
} from "./folders";
export { pin, type PinRecord } from "./pin";
export { hello, challenge, deriveWrapKey, wrap, unwrap, type HelloRecord } from "./hello";
export { sharing, type EncryptedPrivateKey, type CollectionKeySeal, type EncryptedName } from "./sharing";
