// The vault session: the one object through which every screen reaches the vault.
export { createVaultSession, defaultSteps } from "./session";
export { buildVaultSession, clipboardDeps, vaultDeps, type BuildOptions } from "./build";
export { createHost, host, hostCommandNames, isHost, lockEvent, lockOnHostEvent, pageHost } from "./host";
export type {
  Host,
  HostCommandName,
  HostEventHandler,
  HostEventName,
  HostHttpAnswer,
  HostResult,
  LegalPage,
  StoreKey,
  TrayLabels,
  UpdateOffer,
} from "./host";
export { hostHelloAdapter, hostOfflineCopyStore, hostSecureStore } from "./host-adapters";
export { memorySecureStore } from "./memory-store";
export { offlineCopyText, readOfflineCopy } from "./offline-copy";
export { browserDeviceName, deviceNameFor } from "./device";
export {
  browserClipboard,
  clipboardClearMs,
  copyToClipboard,
  type ClipboardDeps,
  type PageClipboard,
} from "./clipboard";
export {
  browserStorage,
  defaultGeneratorOptions,
  localSettings,
  offlineCopySetting,
  readDeviceId,
  readGeneratorOptions,
  rememberDeviceId,
  storageKeys,
  switchOfflineCopy,
} from "./local-settings";
export type {
  FontSize,
  GeneratorOptions,
  KeyValueStorage,
  Language,
  LocalSettings,
  OfflineCopySetting,
  PassphraseOptions,
  PasswordOptions,
  Separator,
  Theme,
  VaultSort,
} from "./local-settings";
export { submitSignUp, fetchKeysForPassword, createRecoveryKey, type KeysForPassword } from "./account";
export { cryptoDeps, type CryptoDeps } from "./crypto-deps";
export type {
  AutoSavePreference,
  FirstRows,
  Folder,
  FolderEdit,
  FolderEditOutcome,
  FolderSealing,
  HelloAdapter,
  Importance,
  ItemDetail,
  ItemKind,
  ItemSummary,
  ItemWriteResult,
  OfflineCopy,
  OfflineCopyStore,
  SecondFactorMethod,
  SecondFactorRequest,
  SecureStore,
  SessionError,
  SessionKind,
  SessionResult,
  SessionStatus,
  SharedVault,
  SignInRequest,
  StoredSession,
  VaultDeps,
  VaultSession,
} from "./types";
export type { OfflineCopySteps, SessionCore, SessionSteps, SharedCollectionSteps } from "./core";
export type { Transition, VaultChange, VaultContents } from "./transition";
export type { Outcome } from "./outcome";
export type {
  CollectionEntry,
  LockedState,
  Permission,
  PublicFields,
  SessionState,
  SharedEntry,
  TwoFactorState,
  UnlockedState,
} from "./state";
