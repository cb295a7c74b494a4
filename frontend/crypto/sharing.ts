import { bufferSource, concatBytes, encodeUtf8, zeroize } from "./bytes";
import { CryptoError } from "./errors";
import { normaliseCollectionId, normaliseItemId } from "./ids";
import { type ItemPayload, type SealedItem, sealLabelledItem } from "./items";
import { openJson, openText } from "./json-seal";
import { type DataKey, hkdfWrapKey, type SharingPrivateKey } from "./keys";
import { labels } from "./labels";
import { isUncompressedP256Point } from "./p256";
import { openBlob, type SealedBlob, unwrapOrFail } from "./seal";

const P256 = { name: "ECDH", namedCurve: "P-256" } as const;
const POINT_BYTES = 65;

export interface EncryptedPrivateKey {
  publicKey: Uint8Array;
  encryptedPrivateKey: Uint8Array;
  privateKeyIv: Uint8Array;
  privateKeyTag: Uint8Array;
}

/** A collection key sealed to one member, with the seal's fields renamed to a SealedBlob's. */
export interface CollectionKeySeal extends SealedBlob {
  ephemeralPublicKey: Uint8Array;
}

export interface EncryptedName {
  encryptedName: Uint8Array;
  nameIv: Uint8Array;
  nameTag: Uint8Array;
}

export async function unlockPrivateKey(
  vaultKey: DataKey,
  userId: string,
  keys: EncryptedPrivateKey,
): Promise<SharingPrivateKey> {
  let plaintext: Uint8Array;
  try {
    const blob = { iv: keys.privateKeyIv, ciphertext: keys.encryptedPrivateKey, tag: keys.privateKeyTag };
    plaintext = await openBlob(vaultKey, blob, encodeUtf8(labels.privateKey(userId)));
  } catch {
    throw new CryptoError("decrypt-failed", "Could not decrypt the private key");
  }
  try {
    const key = await crypto.subtle.importKey("pkcs8", bufferSource(plaintext), P256, false, ["deriveBits"]);
    return key as SharingPrivateKey;
  } catch {
    throw new CryptoError("invalid-input", "The private key is not a P-256 key");
  } finally {
    zeroize(plaintext);
  }
}

async function importPoint(point: Uint8Array): Promise<CryptoKey> {
  if (point.length !== POINT_BYTES) throw new CryptoError("invalid-input", "Bad ephemeral key");
  try {
    if (!isUncompressedP256Point(point)) throw new Error("not an uncompressed P-256 point");
    return await crypto.subtle.importKey("raw", bufferSource(point), P256, false, []);
  } catch {
    throw new CryptoError("invalid-input", "Invalid ephemeral P-256 key");
  }
}

export async function openSealedKey(
  privateKey: SharingPrivateKey,
  ownPublicKey: Uint8Array,
  seal: CollectionKeySeal,
  context: string,
  exportable = false,
): Promise<DataKey> {
  const ephemeral = await importPoint(seal.ephemeralPublicKey);
  let secret: Uint8Array | null = null;
  try {
    secret = new Uint8Array(await crypto.subtle.deriveBits({ name: "ECDH", public: ephemeral }, privateKey, 256));
    const salt = concatBytes(seal.ephemeralPublicKey, ownPublicKey);
    const shareWrapKey = await hkdfWrapKey(secret, labels.shareWrap, salt);
    return await unwrapOrFail(shareWrapKey, seal, encodeUtf8(context), exportable, "Could not open the sealed key");
  } catch (error) {
    if (error instanceof CryptoError) throw error;
    throw new CryptoError("decrypt-failed", "Could not open the sealed key");
  } finally {
    zeroize(secret);
  }
}

export function collectionKeyContext(collectionId: string, userId: string, keyVersion: number): string {
  return labels.collectionKey(normaliseCollectionId(collectionId), userId, keyVersion);
}

export async function openCollectionName(
  collectionKey: DataKey,
  collectionId: string,
  name: EncryptedName,
): Promise<string> {
  const id = normaliseCollectionId(collectionId);
  const blob = { iv: name.nameIv, ciphertext: name.encryptedName, tag: name.nameTag };
  return openText(collectionKey, blob, labels.collectionName(id));
}

export async function openSharedItem(
  collectionKey: DataKey,
  collectionId: string,
  item: Pick<SealedItem, "id" | "iv" | "ciphertext" | "tag">,
): Promise<unknown> {
  const collection = normaliseCollectionId(collectionId);
  const id = normaliseItemId(item.id);
  return openJson(collectionKey, item, labels.sharedItem(collection, id), "Shared item is not valid JSON");
}

export async function sealSharedItem(
  collectionKey: DataKey,
  collectionId: string,
  itemId: string,
  payload: ItemPayload,
): Promise<SealedItem> {
  const collection = normaliseCollectionId(collectionId);
  const id = normaliseItemId(itemId);
  return sealLabelledItem(
    collectionKey,
    id,
    payload,
    labels.sharedItem(collection, id),
    labels.sharedName(collection, id),
  );
}

export const sharing = {
  unlockPrivateKey,
  openSealedKey,
  collectionKeyContext,
  openCollectionName,
  openSharedItem,
  sealSharedItem,
} as const;
