// The session's public contract: what it is built from (VaultDeps, with the host adapters it
// reaches through) and what every screen receives back.
import type { SessionAccountResult } from "../api/account";
import type { AccountRequest, ApiClient, AutoSaveChange, SignUpBody } from "../api/client";
import type { ApiResult } from "../api/transport";
import type * as s from "../api/schemas";
import type { DerivedKeys, KdfParams } from "../crypto/kdf";
import type { DataKey, WrapKey } from "../crypto/keys";
import type { ItemPayload, SealedItem } from "../crypto/items";
import type { Folder, FolderEdit } from "../crypto/folders";
import type { PinRecord, pin } from "../crypto/pin";
import type { HelloRecord } from "../crypto/hello";
import type { sharing } from "../crypto/sharing";
import type { SealedBlob } from "../crypto/seal";
import type { WrappedVaultKey } from "../crypto/vault-key";
import type { HealthReport } from "../health";

export type { Folder, FolderEdit };

/** The stored device session: the "session" entry of the secure store. */
export interface StoredSession {
  readonly token: string;
  readonly email: string;
  readonly deviceId: string;
}

/** The host's secure store, as the session sees it. Reads answer null for a missing or rejected entry. */
export interface SecureStore {
  loadSession(): Promise<StoredSession | null>;
  saveSession(session: StoredSession): Promise<void>;
  loadPin(deviceId: string): Promise<PinRecord | null>;
  savePin(record: PinRecord): Promise<void>;
  deletePin(deviceId: string): Promise<void>;
  /** Removes the stored session and the PIN record. */
  clear(): Promise<void>;
  /** Removes the stored session only; absent where the store cannot keep a PIN across sign-outs. */
  clearSession?(): Promise<void>;
}

/** What the offline copy holds besides its format number. */
export interface OfflineCopy {
  readonly deviceId: string;
  readonly email: string;
  readonly revision: number;
  readonly vaultKey: s.VaultKeyRecord;
  readonly items: readonly s.ItemRecord[];
  readonly folders: s.FolderRecord | null;
}

export interface OfflineCopyStore {
  load(): Promise<OfflineCopy | null>;
  save(copy: OfflineCopy): Promise<void>;
  clear(): Promise<void>;
}

/** The platform authenticator, its record storage, its key steps and its service endpoints. */
export interface HelloAdapter {
  available(): Promise<boolean>;
  createKey(): Promise<boolean>;
  sign(challenge: Uint8Array): Promise<Uint8Array | null>;
  loadBlob(deviceId: string): Promise<HelloRecord | null>;
  saveBlob(record: HelloRecord): Promise<void>;
  deleteBlob(): Promise<void>;
  challenge(deviceId: string): Uint8Array;
  deriveWrapKey(signature: Uint8Array, serverShare: Uint8Array): Promise<WrapKey>;
  wrap(encKey: WrapKey, wrapped: WrappedVaultKey, helloWrapKey: WrapKey, deviceId: string): Promise<HelloRecord>;
  unwrap(helloWrapKey: WrapKey, record: HelloRecord): Promise<DataKey>;
  setup(token: string, authHash: string): Promise<ApiResult<s.ServerShareAnswer>>;
  unlock(token: string): Promise<ApiResult<s.ServerShareAnswer>>;
  disable(token: string): Promise<ApiResult<unknown>>;
}

export interface FolderSealing {
  open(vaultKey: DataKey, blob: SealedBlob): Promise<unknown>;
  seal(vaultKey: DataKey, folders: readonly Folder[]): Promise<SealedBlob>;
}

/** Everything the session is built from; the wiring for the host fills it in. */
export interface VaultDeps {
  readonly api: ApiClient;
  readonly store: SecureStore;
  readonly cache?: OfflineCopyStore;
  readonly hello?: HelloAdapter;
  readonly folders: FolderSealing;
  readonly pin: typeof pin;
  readonly deriveKeys: (password: string, salt: Uint8Array, params: KdfParams) => Promise<DerivedKeys>;
  readonly unwrapVaultKey: (encKey: WrapKey, record: WrappedVaultKey) => Promise<DataKey>;
  readonly openItem: (
    vaultKey: DataKey,
    item: Pick<SealedItem, "id" | "iv" | "ciphertext" | "tag">,
  ) => Promise<unknown>;
  readonly sealItem: (vaultKey: DataKey, itemId: string, payload: ItemPayload) => Promise<SealedItem>;
  readonly sharing: typeof sharing;
  readonly newItemId: () => string;
  readonly base64ToBytes: (text: string) => Uint8Array;
  readonly bytesToBase64: (bytes: Uint8Array) => string;
  readonly deviceName: () => string;
  readonly now: () => number;
  readonly idleMs: number;
}

export type SessionKind = "signed-out" | "two-factor" | "locked" | "unlocked";
export type SecondFactorMethod = "pin" | "totp" | "backup" | "email";

export interface SessionStatus {
  readonly state: SessionKind;
  readonly email: string | null;
  readonly deviceId: string | null;
  readonly methods: readonly SecondFactorMethod[];
  readonly notice: "signed_out" | null;
  readonly pin: boolean;
  /** Present, and true, only while the vault is open from the offline copy. */
  readonly offline?: true;
  /** Present, and true, only when an authenticator record is stored for the device. */
  readonly hello?: true;
}

/** Codes the service's answers are mapped to, passed through from the service or made here. */
export type SessionError =
  | "busy"
  | "error"
  | "network"
  | "rate_limited"
  | "signed_out"
  | "invalid_credentials"
  | "email_unverified"
  | "account_suspended"
  | "invalid_second_factor"
  | "ticket_expired"
  | "wrong_password"
  | "invalid_pin"
  | "pin_locked"
  | "vault_setup_required"
  | "offline"
  | "not_found"
  | "version_conflict"
  | "read_only"
  | "hello_unavailable"
  | "hello_cancelled"
  | "hello_off";

export interface SessionResult {
  readonly status: SessionStatus;
  readonly error?: SessionError;
  readonly attemptsLeft?: number;
}

export interface SignInRequest {
  readonly email: string;
  readonly password: string;
  readonly deviceId?: string;
  readonly replaceDevice: boolean;
}

export interface SecondFactorRequest {
  readonly code?: string;
  readonly backupCode?: string;
  /** The typed PIN; turned into `pinAuth` here. */
  readonly pin?: string;
  readonly emailCode?: string;
  readonly replaceDevice: boolean;
}

export type ItemKind = "login" | "card" | "bank";
export type Importance = "normal" | "important" | "very_important" | "sensitive";

/** A first part of a long list: the rows the date order shows at the top, before the whole list. */
export interface FirstRows {
  /** How many of the newest records to open first; more when the last of them shares its time with others. */
  readonly newest: number;
  /** Called once with the rows opened so far, ordered by name; not called when there is little to open. */
  readonly shown: (rows: ItemSummary[]) => void;
}

export interface ItemSummary {
  readonly id: string;
  readonly name: string;
  readonly kind: ItemKind;
  readonly subtitle: string;
  readonly last4: string;
  readonly url: string;
  readonly favorite: boolean;
  readonly importance: Importance;
  readonly folderId: string;
  readonly icon: string;
  readonly editable: boolean;
  readonly vault: string | null;
  readonly version: number;
  readonly updatedAt: string;
  readonly needsReview: boolean;
}

export interface ItemDetail {
  readonly id: string;
  readonly data: ItemPayload;
  readonly version: number;
  readonly vault: string | null;
  readonly editable: boolean;
}

/** A row of `sharedVaults`: one opened collection. */
export interface SharedVault {
  readonly id: string;
  readonly name: string;
  readonly editable: boolean;
}

export type ItemWriteResult =
  | { readonly ok: true; readonly id: string }
  | { readonly ok: false; readonly error: SessionError; readonly theirs?: ItemDetail | null };

export type FolderEditOutcome =
  | { readonly ok: true; readonly folders: Folder[] }
  | { readonly ok: false; readonly error: SessionError | "limit" | "empty" | "too_long" | "duplicate" };

export interface AutoSavePreference {
  readonly logins: boolean;
  readonly cards: boolean;
}

/** The one object every screen talks to. */
export interface VaultSession {
  ready(): Promise<void>;
  status(): SessionStatus;
  signIn(request: SignInRequest): Promise<SessionResult>;
  secondFactor(request: SecondFactorRequest): Promise<SessionResult>;
  sendLoginEmailCode(): Promise<SessionResult>;
  unlock(password: string): Promise<SessionResult>;
  lock(): SessionStatus;
  signOut(): Promise<SessionStatus>;
  touch(): SessionStatus;
  idleCheck(now: number): SessionStatus;
  signUp(body: SignUpBody): Promise<SessionResult>;
  account(path: string, request?: AccountRequest): Promise<SessionAccountResult>;

  setupPin(password: string, pin: string): Promise<SessionResult>;
  unlockWithPin(pin: string): Promise<SessionResult>;
  disablePin(): Promise<SessionResult>;
  setupHello(password: string): Promise<SessionResult>;
  unlockWithHello(): Promise<SessionResult>;
  disableHello(): Promise<SessionResult>;

  /** Checks the master password again, as unlock would, while the vault is open; "wrong_password" if not. */
  confirmPassword(password: string): Promise<SessionResult>;

  sharedVaults(): SharedVault[];

  /**
   * The whole list, ordered by name. With `first`, the newest records (by `updatedAt`) are opened
   * first and their rows handed to `first.shown` before the rest is opened.
   */
  items(first?: FirstRows): Promise<ItemSummary[]>;
  item(id: string): Promise<ItemDetail | null>;
  /**
   * The findings over own items and editable shared ones; null when the vault is not open or locks
   * meanwhile. Ask once the whole list is open: it opens every record again.
   */
  health(): Promise<HealthReport | null>;
  saveItem(
    id: string | null,
    payload: ItemPayload,
    baseVersion: number,
    target?: { readonly collectionId: string },
  ): Promise<ItemWriteResult>;
  deleteItem(id: string, baseVersion: number): Promise<ItemWriteResult>;
  /**
   * Runs many writes with the offline copy written once at the end instead of after each: a copy holds
   * the whole vault, so thousands of saves each waiting for their own copy would take quadratic time.
   */
  batch<T>(work: () => Promise<T>): Promise<T>;
  sections(): Promise<Folder[]>;
  editSections(edit: FolderEdit): Promise<FolderEditOutcome>;
  /**
   * `ownChanged` is called when the run has brought changes to the own items, as soon as they are
   * in: a list can show them before the shared view, the folders and the offline copy follow.
   */
  sync(force?: boolean, ownChanged?: () => void): Promise<SessionResult>;
  autoSaveSettings(): AutoSavePreference;
  loadAutoSave(): Promise<AutoSavePreference>;
  setAutoSave(change: AutoSaveChange): Promise<SessionResult>;
}
