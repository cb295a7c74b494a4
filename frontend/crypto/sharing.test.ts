import {
  createCipheriv,
  createDecipheriv,
  createECDH,
  generateKeyPairSync,
  hkdfSync,
  randomBytes as nodeRandom,
} from "node:crypto";
import { describe, expect, it } from "vitest";
import { encodeUtf8 } from "./bytes";
import { openItem } from "./items";
import { isUncompressedP256Point } from "./p256";
import type { SealedBlob } from "./seal";
import {
  type CollectionKeySeal,
  collectionKeyContext,
  openCollectionName,
  openSealedKey,
  openSharedItem,
  sealSharedItem,
  unlockPrivateKey,
} from "./sharing";
import { err, failure, flipBit, testDataKey } from "../test-support/crypto-fixtures";

const COLLECTION = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const OTHER_COLLECTION = "8c9e6679-7425-40de-944b-e07fc1f90ae7";
const ITEM = "9c9e6679-7425-40de-944b-e07fc1f90ae7";
const USER = "user-17";

/** AES-256-GCM by Node's own implementation: the sending side this program never runs. */
function nodeSeal(key: Uint8Array, plaintext: Uint8Array, label: string): SealedBlob {
  const iv = nodeRandom(12);
  const cipher = createCipheriv("aes-256-gcm", key, iv).setAAD(encodeUtf8(label));
  const ciphertext = Buffer.concat([cipher.update(plaintext), cipher.final()]);
  return { iv, ciphertext, tag: cipher.getAuthTag() };
}

function nodeOpen(key: Uint8Array, blob: SealedBlob, label: string): string {
  const decipher = createDecipheriv("aes-256-gcm", key, blob.iv).setAAD(encodeUtf8(label)).setAuthTag(blob.tag);
  return Buffer.concat([decipher.update(blob.ciphertext), decipher.final()]).toString("utf8");
}

/** A member with a P-256 key pair sealed under the vault key, and a collection key sealed to the member. */
async function scenario(keyVersion = 3) {
  const vaultRaw = nodeRandom(32);
  const vaultKey = await testDataKey(vaultRaw);
  const pair = generateKeyPairSync("ec", { namedCurve: "prime256v1" });
  const jwk = pair.publicKey.export({ format: "jwk" });
  const publicKey = Buffer.concat([Buffer.of(4), Buffer.from(jwk.x!, "base64url"), Buffer.from(jwk.y!, "base64url")]);
  const pkcs8 = pair.privateKey.export({ type: "pkcs8", format: "der" });
  const sealedPrivate = nodeSeal(vaultRaw, pkcs8, `nuvrel/v1/private-key/${USER}`);
  const keys = {
    publicKey,
    encryptedPrivateKey: sealedPrivate.ciphertext,
    privateKeyIv: sealedPrivate.iv,
    privateKeyTag: sealedPrivate.tag,
  };

  const collectionRaw = nodeRandom(32);
  const ephemeral = createECDH("prime256v1");
  const ephemeralPublicKey = ephemeral.generateKeys();
  const secret = ephemeral.computeSecret(publicKey);
  const shareWrap = new Uint8Array(
    hkdfSync("sha256", secret, Buffer.concat([ephemeralPublicKey, publicKey]), "nuvrel/v1/share-wrap", 32),
  );
  const context = `nuvrel/v1/collection-key/${COLLECTION}/${USER}/v${keyVersion}`;
  const seal: CollectionKeySeal = { ephemeralPublicKey, ...nodeSeal(shareWrap, collectionRaw, context) };
  return { vaultKey, keys, publicKey, collectionRaw, seal, ephemeral };
}

describe("collection keys sealed by an independent sender", () => {
  it("opens the private key, the seal, the name and the items", async () => {
    const s = await scenario();
    const privateKey = await unlockPrivateKey(s.vaultKey, USER, s.keys);
    expect([privateKey.extractable, privateKey.usages]).toEqual([false, ["deriveBits"]]);
    const context = collectionKeyContext(COLLECTION.toUpperCase(), USER, 3);
    expect(context).toBe(`nuvrel/v1/collection-key/${COLLECTION}/${USER}/v3`);
    const collectionKey = await openSealedKey(privateKey, s.publicKey, s.seal, context);
    expect(collectionKey.extractable).toBe(false);

    const name = nodeSeal(s.collectionRaw, encodeUtf8("Family"), `nuvrel/v1/collection-name/${COLLECTION}`);
    expect(
      await openCollectionName(collectionKey, COLLECTION.toUpperCase(), {
        encryptedName: name.ciphertext,
        nameIv: name.iv,
        nameTag: name.tag,
      }),
    ).toBe("Family");

    const item = nodeSeal(
      s.collectionRaw,
      encodeUtf8('{"name":"Router"}'),
      `nuvrel/v1/shared-item/${COLLECTION}/${ITEM}`,
    );
    expect(await openSharedItem(collectionKey, COLLECTION, { id: ITEM.toUpperCase(), ...item })).toEqual({
      name: "Router",
    });

    // What we seal into the collection, the sender's side opens.
    const ours = await sealSharedItem(collectionKey, COLLECTION.toUpperCase(), ITEM.toUpperCase(), {
      name: "Wi-Fi",
      password: "p",
    });
    expect(ours.id).toBe(ITEM);
    expect(nodeOpen(s.collectionRaw, ours, `nuvrel/v1/shared-item/${COLLECTION}/${ITEM}`)).toBe(
      '{"name":"Wi-Fi","password":"p"}',
    );
    const nameBlob = { iv: ours.nameIv, ciphertext: ours.encryptedName, tag: ours.nameTag };
    expect(nodeOpen(s.collectionRaw, nameBlob, `nuvrel/v1/shared-name/${COLLECTION}/${ITEM}`)).toBe("Wi-Fi");
  });

  it("opens a seal only for its collection, member and version", async () => {
    const s = await scenario(3);
    const privateKey = await unlockPrivateKey(s.vaultKey, USER, s.keys);
    const failed = err("decrypt-failed", "Could not open the sealed key");
    const otherPoint = createECDH("prime256v1");
    const notOnCurve = Buffer.concat([Buffer.of(4), Buffer.alloc(64, 1)]);
    const rows: [string, CollectionKeySeal, string, Uint8Array, unknown][] = [
      ["version 4", s.seal, collectionKeyContext(COLLECTION, USER, 4), s.publicKey, failed],
      ["another member", s.seal, collectionKeyContext(COLLECTION, "user-18", 3), s.publicKey, failed],
      ["another collection", s.seal, collectionKeyContext(OTHER_COLLECTION, USER, 3), s.publicKey, failed],
      [
        "other own public key bytes",
        s.seal,
        collectionKeyContext(COLLECTION, USER, 3),
        flipBit(s.publicKey, 64),
        failed,
      ],
      [
        "flipped sealed key",
        { ...s.seal, ciphertext: flipBit(s.seal.ciphertext) },
        collectionKeyContext(COLLECTION, USER, 3),
        s.publicKey,
        failed,
      ],
      [
        "iv of 11",
        { ...s.seal, iv: s.seal.iv.subarray(1) },
        collectionKeyContext(COLLECTION, USER, 3),
        s.publicKey,
        failed,
      ],
      [
        "another ephemeral point",
        { ...s.seal, ephemeralPublicKey: otherPoint.generateKeys() },
        collectionKeyContext(COLLECTION, USER, 3),
        s.publicKey,
        failed,
      ],
      [
        "compressed point",
        { ...s.seal, ephemeralPublicKey: s.ephemeral.getPublicKey(null, "compressed") },
        "",
        s.publicKey,
        err("invalid-input", "Bad ephemeral key"),
      ],
      [
        "not on the curve",
        { ...s.seal, ephemeralPublicKey: notOnCurve },
        "",
        s.publicKey,
        err("invalid-input", "Invalid ephemeral P-256 key"),
      ],
      [
        "coordinates past the field prime",
        { ...s.seal, ephemeralPublicKey: Buffer.concat([Buffer.of(4), Buffer.alloc(64, 0xff)]) },
        "",
        s.publicKey,
        err("invalid-input", "Invalid ephemeral P-256 key"),
      ],
      [
        "wrong prefix",
        { ...s.seal, ephemeralPublicKey: Buffer.concat([Buffer.of(2), s.seal.ephemeralPublicKey.subarray(1)]) },
        "",
        s.publicKey,
        err("invalid-input", "Invalid ephemeral P-256 key"),
      ],
    ];
    for (const [name, seal, context, own, expected] of rows) {
      expect([name, await failure(openSealedKey(privateKey, own, seal, context))]).toEqual([name, expected]);
    }
  });

  it("refuses private keys sealed for another member or of another curve", async () => {
    const s = await scenario();
    expect(await failure(unlockPrivateKey(s.vaultKey, "user-18", s.keys))).toEqual(
      err("decrypt-failed", "Could not decrypt the private key"),
    );
    expect(
      await failure(unlockPrivateKey(s.vaultKey, USER, { ...s.keys, privateKeyTag: s.keys.privateKeyTag.subarray(2) })),
    ).toEqual(err("decrypt-failed", "Could not decrypt the private key"));

    const vaultRaw = nodeRandom(32);
    const p384 = generateKeyPairSync("ec", { namedCurve: "secp384r1" }).privateKey.export({
      type: "pkcs8",
      format: "der",
    });
    const sealed = nodeSeal(vaultRaw, p384, `nuvrel/v1/private-key/${USER}`);
    const keys = {
      publicKey: s.publicKey,
      encryptedPrivateKey: sealed.ciphertext,
      privateKeyIv: sealed.iv,
      privateKeyTag: sealed.tag,
    };
    expect(await failure(unlockPrivateKey(await testDataKey(vaultRaw), USER, keys))).toEqual(
      err("invalid-input", "The private key is not a P-256 key"),
    );
  });
});

describe("P-256 point check", () => {
  it("accepts points made by Node and refuses their near misses", () => {
    for (let i = 0; i < 20; i++) {
      const point = createECDH("prime256v1").generateKeys();
      expect(isUncompressedP256Point(point)).toBe(true);
      expect(isUncompressedP256Point(flipBit(point, 64))).toBe(false);
      expect(isUncompressedP256Point(point.subarray(0, 64))).toBe(false);
    }
  });
});

describe("shared items and names", () => {
  it("keep collections and the own vault apart, and report bad content", async () => {
    const raw = nodeRandom(32);
    const key = await testDataKey(raw);
    const shared = await sealSharedItem(key, COLLECTION, ITEM, { name: "x" });
    const badJson = nodeSeal(raw, encodeUtf8("{"), `nuvrel/v1/shared-item/${COLLECTION}/${ITEM}`);
    const badName = nodeSeal(raw, Uint8Array.of(0xc3), `nuvrel/v1/collection-name/${COLLECTION}`);
    const rows: [string, () => Promise<unknown>, unknown][] = [
      [
        "other collection",
        () => openSharedItem(key, OTHER_COLLECTION, shared),
        err("decrypt-failed", "Decryption failed"),
      ],
      ["as own item", () => openItem(key, shared), err("decrypt-failed", "Decryption failed")],
      [
        "not JSON",
        () => openSharedItem(key, COLLECTION, { id: ITEM, ...badJson }),
        err("invalid-item", "Shared item is not valid JSON"),
      ],
      [
        "name not UTF-8",
        () =>
          openCollectionName(key, COLLECTION, {
            encryptedName: badName.ciphertext,
            nameIv: badName.iv,
            nameTag: badName.tag,
          }),
        err("invalid-input", "Invalid UTF-8"),
      ],
      [
        "bad collection id",
        () => openSharedItem(key, "nope", shared),
        err("invalid-input", "Collection id must be a UUID v4"),
      ],
      [
        "bad item id",
        () => sealSharedItem(key, COLLECTION, "nope", { name: "x" }),
        err("invalid-input", "Item id must be a UUID v4"),
      ],
      [
        "context with bad id",
        async () => collectionKeyContext(ITEM.replace("-4", "-1"), USER, 1),
        err("invalid-input", "Collection id must be a UUID v4"),
      ],
    ];
    for (const [name, run, expected] of rows) expect([name, await failure(run())]).toEqual([name, expected]);
  });
});
