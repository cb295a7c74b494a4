// The vault session: the one object through which every screen reaches the vault.
export { createVaultSession } from "./session";
export { submitSignUp, fetchKeysForPassword, createRecoveryKey } from "./account";
export { cryptoDeps, type CryptoDeps } from "./crypto-deps";
export { runSessionBench, timedDeriveKeys, type SessionBenchOptions, type SessionBenchResult } from "./bench";
export type {
  AutoSavePreference,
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
  SessionAccountAnswer,
  SessionError,
  SessionKind,
  SessionResult,
  SessionStatus,
  SignInRequest,
  StoredSession,
  VaultDeps,
  VaultSession,
} from "./types";
export type { OfflineCopySteps, SessionSteps, SharedCollectionSteps } from "./steps";
export type { SessionCore } from "./core";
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
