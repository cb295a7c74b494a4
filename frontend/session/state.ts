// The four session states, readonly everywhere but in `SessionCore.apply`. A transition replaces the
// whole record; only the store fields of the open vault (and the flags named below) change in place,
// so that an operation can tell whether the vault it started with is still the current one by identity.
import type * as s from "../api/schemas";
import type { DataKey, WrapKey } from "../crypto/keys";
import type { SecondFactorMethod, SessionStatus } from "./types";

export interface PublicFields {
  readonly email: string;
  readonly token: string;
  readonly deviceId: string;
  /** Corrected in place by PIN outcomes. */
  readonly hasPin: boolean;
  /** Corrected in place by authenticator outcomes. */
  readonly hasHello: boolean;
}

export type Permission = "READ" | "EDIT" | "MANAGE";

/** One opened shared collection. */
export interface CollectionEntry {
  readonly id: string;
  readonly name: string;
  readonly key: DataKey;
  readonly keyVersion: number;
  readonly permission: Permission;
}

/** One shared item beside the own records, with the key that opens it. */
export interface SharedEntry {
  readonly collectionId: string;
  readonly collectionName: string;
  readonly key: DataKey;
  readonly record: s.SharedItemRecord;
  readonly keyVersion: number;
  readonly permission: Permission;
}

export interface SignedOutState {
  readonly kind: "signed-out";
}

export interface TwoFactorState {
  readonly kind: "two-factor";
  readonly email: string;
  readonly ticket: string;
  /** Narrowed in place when the PIN turns out to be unusable. */
  readonly methods: readonly SecondFactorMethod[];
  readonly encKey: WrapKey;
  readonly expiresAt: number;
  readonly deviceId?: string;
}

export interface LockedState extends PublicFields {
  readonly kind: "locked";
}

export interface UnlockedState extends PublicFields {
  readonly kind: "unlocked";
  readonly vaultKey: DataKey;
  readonly records: ReadonlyMap<string, s.ItemRecord>;
  readonly shared: ReadonlyMap<string, SharedEntry>;
  readonly vaults: readonly CollectionEntry[];
  readonly revision: number;
  readonly syncedAt: number;
  readonly meta: s.VaultKeyRecord | null;
  readonly offline: boolean;
  readonly folders: s.FolderRecord | null;
}

export type SessionState = SignedOutState | TwoFactorState | LockedState | UnlockedState;

export const signedOut: SignedOutState = Object.freeze({ kind: "signed-out" });

export function publicFields(state: PublicFields): PublicFields {
  const { email, token, deviceId, hasPin, hasHello } = state;
  return { email, token, deviceId, hasPin, hasHello };
}

export function lockedWith(fields: PublicFields): LockedState {
  return { kind: "locked", ...publicFields(fields) };
}

export function hasAccount(state: SessionState): state is LockedState | UnlockedState {
  return state.kind === "locked" || state.kind === "unlocked";
}

/** The status a screen renders from; pure, the pending transitions are the caller's. */
export function statusOf(state: SessionState, notice: "signed_out" | null): SessionStatus {
  switch (state.kind) {
    case "signed-out":
      return { state: state.kind, email: null, deviceId: null, methods: [], notice, pin: false };
    case "two-factor":
      return {
        state: state.kind,
        email: state.email,
        deviceId: null,
        methods: [...state.methods],
        notice: null,
        pin: false,
      };
    case "locked":
    case "unlocked":
      return {
        state: state.kind,
        email: state.email,
        deviceId: state.deviceId,
        methods: [],
        notice: null,
        pin: state.hasPin,
        ...(state.kind === "unlocked" && state.offline ? { offline: true as const } : {}),
        ...(state.hasHello ? { hello: true as const } : {}),
      };
    default: {
      const never: never = state;
      return never;
    }
  }
}

const methodOrder: readonly SecondFactorMethod[] = ["pin", "totp", "backup", "email"];

/** The known second steps in our fixed order; the service's order is not kept. */
export function knownMethods(offered: readonly string[]): SecondFactorMethod[] {
  return methodOrder.filter((method) => offered.includes(method));
}
