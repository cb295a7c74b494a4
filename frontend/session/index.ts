// The vault session: the one object through which every screen reaches the vault.
export { createVaultSession, defaultSteps } from "./session";
export { buildVaultSession, vaultDeps, type BuildOptions } from "./build";
export { createHost, host, isHost, lockEvent, lockOnHostEvent, pageHost } from "./host";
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
  clipboardDeps,
  copyText,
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
export { submitSignUp, fetchKeysForPassword, createRecoveryKey, deleteAccount, type KeysForPassword } from "./account";
// The account settings calls, each made through the session's account operation (token, sign-out on 401).
export {
  confirmTotp,
  disableTwoFactor,
  getPreferences,
  getRecoveryStatus,
  getTwoFactorStatus,
  listDevices,
  revokeDevice,
  saveRecoveryKey,
  setDateLocale,
  setEmailFallback,
  setRecoveryEmail,
  startTotpSetup,
  type AccountResult,
  type EmailFallbackChange,
  type RecoveryKeyBody,
} from "../api/account";
export type { DateLocale, DeviceList, RecoveryStatus, TwoFactorStatus } from "../api/schemas";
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
