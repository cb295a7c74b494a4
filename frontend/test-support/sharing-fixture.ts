// Test support: the side of sharing this program never performs. It plays the website and the
// other members: a member's key pair sealed under the vault key, collection keys sealed to a
// member, collection names and shared items sealed by someone else (Node's own AES-GCM and ECDH).
import { createCipheriv, createECDH, generateKeyPairSync, hkdfSync, randomBytes, randomUUID } from "node:crypto";
import type * as s from "../api/schemas";
import { bytesToBase64 } from "../crypto/base64";
import { encodeUtf8 } from "../crypto/bytes";
import type { DataKey } from "../crypto/keys";
import { labels } from "../crypto/labels";
import { sealBlob } from "../crypto/seal";

const b64 = (bytes: Uint8Array): string => bytesToBase64(new Uint8Array(bytes));

function aesSeal(key: Uint8Array, plaintext: Uint8Array, label: string) {
  const iv = randomBytes(12);
  const cipher = createCipheriv("aes-256-gcm", key, iv).setAAD(encodeUtf8(label));
  const ciphertext = Buffer.concat([cipher.update(plaintext), cipher.final()]);
  return { iv: b64(iv), ciphertext: b64(ciphertext), tag: b64(cipher.getAuthTag()) };
}

/** A member: `userId` as the service lists it and the public key the seals are made for. */
export interface Member {
  readonly userId: string;
  readonly publicKey: Uint8Array;
  /** The `keys` of the shared listing (and of the admin "set-keys" command), in Base64. */
  readonly keys: s.SharingKeys;
}

/** A fresh P-256 key pair whose private half is sealed under `vaultKey` for `userId`. */
export async function newMember(vaultKey: DataKey, userId: string): Promise<Member> {
  const pair = generateKeyPairSync("ec", { namedCurve: "prime256v1" });
  const jwk = pair.publicKey.export({ format: "jwk" });
  const point = [Buffer.of(4), Buffer.from(jwk.x ?? "", "base64url"), Buffer.from(jwk.y ?? "", "base64url")];
  const publicKey = new Uint8Array(Buffer.concat(point));
  const pkcs8 = new Uint8Array(pair.privateKey.export({ type: "pkcs8", format: "der" }));
  const sealed = await sealBlob(vaultKey, pkcs8, encodeUtf8(labels.privateKey(userId)));
  return {
    userId,
    publicKey,
    keys: {
      publicKey: b64(publicKey),
      encryptedPrivateKey: b64(sealed.ciphertext),
      privateKeyIv: b64(sealed.iv),
      privateKeyTag: b64(sealed.tag),
    },
  };
}

export type Seal = s.Collection["seal"];

/** The collection key sealed to `member` for `collectionId` at `keyVersion`. */
export function sealCollectionKey(
  collectionKey: Uint8Array,
  member: Pick<Member, "userId" | "publicKey">,
  collectionId: string,
  keyVersion: number,
): Seal {
  const ephemeral = createECDH("prime256v1");
  const ephemeralPublicKey = ephemeral.generateKeys();
  const secret = ephemeral.computeSecret(member.publicKey);
  const salt = Buffer.concat([ephemeralPublicKey, member.publicKey]);
  const shareWrap = new Uint8Array(hkdfSync("sha256", secret, salt, labels.shareWrap, 32));
  const blob = aesSeal(
    shareWrap,
    collectionKey,
    labels.collectionKey(collectionId.toLowerCase(), member.userId, keyVersion),
  );
  return {
    keyVersion,
    ephemeralPublicKey: b64(ephemeralPublicKey),
    keyIv: blob.iv,
    sealedKey: blob.ciphertext,
    keyTag: blob.tag,
  };
}

export function sealCollectionName(collectionKey: Uint8Array, collectionId: string, name: string) {
  const blob = aesSeal(collectionKey, encodeUtf8(name), labels.collectionName(collectionId.toLowerCase()));
  return { encryptedName: blob.ciphertext, nameIv: blob.iv, nameTag: blob.tag };
}

/** A shared item record sealed by another member. */
export function sharedItemRecord(
  collectionKey: Uint8Array,
  collectionId: string,
  payload: { readonly name: string } & Record<string, unknown>,
  meta: { id?: string; version?: number; keyVersion?: number } = {},
): s.SharedItemRecord {
  const id = meta.id ?? randomUUID();
  const collection = collectionId.toLowerCase();
  const body = aesSeal(collectionKey, encodeUtf8(JSON.stringify(payload)), labels.sharedItem(collection, id));
  const name = aesSeal(collectionKey, encodeUtf8(payload.name), labels.sharedName(collection, id));
  return {
    id,
    ...body,
    encryptedName: name.ciphertext,
    nameIv: name.iv,
    nameTag: name.tag,
    keyVersion: meta.keyVersion ?? 1,
    version: meta.version ?? 1,
    updatedAt: "2026-12-01T10:00:00Z",
  };
}

export interface CollectionSpec {
  readonly id?: string;
  readonly name: string;
  readonly key?: Uint8Array;
  readonly keyVersion?: number;
  readonly permission?: s.Collection["permission"];
  /** Who the seal is made for; the listing's member by default. */
  readonly sealedFor?: Pick<Member, "userId" | "publicKey">;
  readonly items?: ReadonlyArray<{ readonly name: string } & Record<string, unknown>>;
}

/** A collection as the shared listing carries it, with its raw key for the test's own sealing. */
export function collectionFor(member: Member, spec: CollectionSpec): { collection: s.Collection; key: Uint8Array } {
  const id = spec.id ?? randomUUID();
  const key = spec.key ?? new Uint8Array(randomBytes(32));
  const keyVersion = spec.keyVersion ?? 1;
  const collection: s.Collection = {
    id,
    ...sealCollectionName(key, id, spec.name),
    keyVersion,
    ...(spec.permission === undefined ? {} : { permission: spec.permission }),
    seal: sealCollectionKey(key, spec.sealedFor ?? member, id, keyVersion),
    items: (spec.items ?? []).map((payload) => sharedItemRecord(key, id, payload, { keyVersion })),
  };
  return { collection, key };
}
