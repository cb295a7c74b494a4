// Shapes of everything the service may put in `data`. Object schemas strip members they do not
// name: the service may grow new fields without breaking older clients.
import * as z from "zod/mini";

/** A JSON number that is an integer within ±(2^53−1). */
export const integer = z.int();

const codePoints = (text: string): number => {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
};

/** Text whose length, counted in Unicode code points, lies within [min, max]. */
export function textOfLength(min: number, max: number) {
  return z.string().check(
    z.refine((text) => {
      const n = codePoints(text);
      return n >= min && n <= max;
    }, `expected ${min} to ${max} characters`),
  );
}

const base64Shape = /^[A-Za-z0-9+/]*={0,2}$/;
const base64Limit = 1_000_000;

// Only the loose shape is checked here; strict decoding happens where the bytes are used.
export function base64Text(maxLength = base64Limit) {
  return z.string().check(z.maxLength(maxLength), z.regex(base64Shape));
}

export function base64TextOfLength(length: number) {
  return z.string().check(z.length(length), z.regex(base64Shape));
}

const uuidShape =
  /^([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-8][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}|00000000-0000-0000-0000-000000000000|ffffffff-ffff-ffff-ffff-ffffffffffff)$/;

export const uuid = z.string().check(z.regex(uuidShape));

/** Bearer token of any client flavour; only the stored desktop session narrows it to `nvd_`. */
export const accessToken = z.string().check(z.regex(/^nv[xdm]_[A-Za-z0-9_-]{43}$/));

/** Accepts every value, null included. */
export const anyData = z.unknown();

// Sign-in family and vault key.

export const kdfParamsRecord = z.object({
  memoryKib: integer,
  iterations: integer,
  parallelism: integer,
});

export const preloginRecord = z.object({
  kdfSalt: base64Text(),
  kdfParams: kdfParamsRecord,
});

export const tokenRecord = z.object({
  token: accessToken,
  deviceId: uuid,
});

function vaultKeyRecordOf(maxBase64: number) {
  return z.object({
    wrappedVaultKey: base64Text(maxBase64),
    wrapIv: base64Text(maxBase64),
    wrapTag: base64Text(maxBase64),
    kdfSalt: base64Text(maxBase64),
    kdfParams: kdfParamsRecord,
  });
}

export const vaultKeyRecord = vaultKeyRecordOf(1_000_000);
/** The account layer's copy of the vault-key record, with a tighter size limit. */
export const accountVaultKeyRecord = vaultKeyRecordOf(10_000);

// Own vault.

// An item as stored, own or shared: its sealed payload and its sealed name.
const sealedItem = {
  id: uuid,
  ciphertext: base64Text(),
  iv: base64Text(),
  tag: base64Text(),
  encryptedName: base64Text(),
  nameIv: base64Text(),
  nameTag: base64Text(),
};

export const itemRecord = z.object({
  ...sealedItem,
  version: integer,
  revision: integer,
  updatedAt: z.string(),
});

export const tombstone = z.object({
  id: uuid,
  version: integer,
  revision: integer,
  deleted: z.literal(true),
});

const sealedMembers = ["ciphertext", "iv", "tag", "encryptedName", "nameIv", "nameTag"] as const;

const isBase64Text = (value: unknown): value is string =>
  typeof value === "string" && value.length <= base64Limit && base64Shape.test(value);

/**
 * One record read by hand under the rules of `itemRecord`, members in its order and nothing else:
 * the schema's machinery costs several times the regular expressions themselves, and a listing holds
 * thousands of records, read on the page's thread between the unlock and the first screen.
 */
export function readItemRecord(value: unknown): ItemRecord | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const { id, version, revision, updatedAt } = record;
  if (typeof id !== "string" || !uuidShape.test(id)) return null;
  for (const member of sealedMembers) if (!isBase64Text(record[member])) return null;
  if (!Number.isSafeInteger(version) || !Number.isSafeInteger(revision) || typeof updatedAt !== "string") return null;
  return {
    id,
    ciphertext: record["ciphertext"] as string,
    iv: record["iv"] as string,
    tag: record["tag"] as string,
    encryptedName: record["encryptedName"] as string,
    nameIv: record["nameIv"] as string,
    nameTag: record["nameTag"] as string,
    version: version as number,
    revision: revision as number,
    updatedAt,
  };
}

const itemRecords = z.pipe(
  z.array(z.unknown()),
  z.transform((values: unknown[], context): ItemRecord[] => {
    const records: ItemRecord[] = [];
    for (const value of values) {
      const record = readItemRecord(value);
      if (record === null) {
        context.issues.push({ code: "custom", message: "not an item record", input: value });
        return z.NEVER;
      }
      records.push(record);
    }
    return records;
  }),
);

export const itemListing = z.object({
  items: itemRecords,
  revision: integer,
});

// A union yields its first matching option, so a tombstone that also carries item fields stays
// a tombstone; an element that fits neither refuses the whole page.
export const change = z.union([tombstone, itemRecord]);

export const changePage = z.object({
  changes: z.array(change),
  revision: integer,
  more: z.boolean(),
  reset: z.boolean(),
});

export const putItemAnswer = z.object({ item: itemRecord });

export const deletionRecord = z.object({
  deleted: z.literal(true),
  version: integer,
  revision: integer,
});

export const folderRecord = z.object({
  ciphertext: base64Text(),
  iv: base64Text(),
  tag: base64Text(),
  version: integer,
});

export const folderAnswer = z.object({ folders: z.nullable(folderRecord) });

// Shared vaults.

export const sharedItemRecord = z.object({
  ...sealedItem,
  keyVersion: integer,
  version: integer,
  updatedAt: z.string(),
});

export const collectionPermission = z.enum(["READ", "EDIT", "MANAGE"]);

export const collection = z.object({
  id: uuid,
  encryptedName: base64Text(),
  nameIv: base64Text(),
  nameTag: base64Text(),
  keyVersion: integer,
  // Absent means read-only.
  permission: z.optional(collectionPermission),
  seal: z.object({
    keyVersion: integer,
    ephemeralPublicKey: base64Text(),
    keyIv: base64Text(),
    sealedKey: base64Text(),
    keyTag: base64Text(),
  }),
  items: z.array(sharedItemRecord),
});

export const sharingKeys = z.object({
  publicKey: base64Text(),
  encryptedPrivateKey: base64Text(),
  privateKeyIv: base64Text(),
  privateKeyTag: base64Text(),
});

export const sharedListing = z.object({
  userId: textOfLength(1, 64),
  keys: z.nullable(sharingKeys),
  collections: z.array(collection),
});

export const sharedWriteAnswer = z.object({ version: integer });

// Unlock methods and preferences.

export const serverShareAnswer = z.object({ serverShare: base64Text() });

/** The authenticator's share is always 32 bytes, so exactly 44 base64 characters. */
export const helloServerShareAnswer = z.object({ serverShare: base64TextOfLength(44) });

export const autoSavePreference = z.object({
  logins: z.boolean(),
  cards: z.boolean(),
});

// Account settings.

export const recoveryStatus = z.object({
  hasRecoveryKey: z.boolean(),
  recoverySetAt: z.nullable(z.string()),
  recoveryEmail: z.nullable(z.string()),
});

export const recoveryKeySaved = z.object({ hasRecoveryKey: z.literal(true) });

export const twoFactorStatus = z.object({
  enabled: z.boolean(),
  backupCodesLeft: z.optional(integer),
  emailFallback: z.optional(z.boolean()),
  emailFallbackAllowed: z.optional(z.boolean()),
});

export const totpSetup = z.object({
  otpauthUri: z.string(),
  secret: z.string(),
});

export const backupCodes = z.object({ backupCodes: z.array(z.string()) });

export const device = z.object({
  id: z.string(),
  name: z.string(),
  platform: z.string(),
  lastSeenAt: z.optional(z.nullable(z.string())),
  createdAt: z.optional(z.nullable(z.string())),
  current: z.boolean(),
});

export const deviceList = z.object({ devices: z.array(device) });

export const dateLocale = z.enum(["ar-IQ", "ar-SA", "ar-EG"]);

export const preferences = z.object({ dateLocale });

export type KdfParamsRecord = z.infer<typeof kdfParamsRecord>;
export type PreloginRecord = z.infer<typeof preloginRecord>;
export type TokenRecord = z.infer<typeof tokenRecord>;
export type VaultKeyRecord = z.infer<typeof vaultKeyRecord>;
export type ItemRecord = z.infer<typeof itemRecord>;
export type Tombstone = z.infer<typeof tombstone>;
export type Change = z.infer<typeof change>;
export type ItemListing = z.infer<typeof itemListing>;
export type ChangePage = z.infer<typeof changePage>;
export type PutItemAnswer = z.infer<typeof putItemAnswer>;
export type DeletionRecord = z.infer<typeof deletionRecord>;
export type FolderRecord = z.infer<typeof folderRecord>;
export type FolderAnswer = z.infer<typeof folderAnswer>;
export type SharedItemRecord = z.infer<typeof sharedItemRecord>;
export type CollectionPermission = z.infer<typeof collectionPermission>;
export type Collection = z.infer<typeof collection>;
export type SharingKeys = z.infer<typeof sharingKeys>;
export type SharedListing = z.infer<typeof sharedListing>;
export type SharedWriteAnswer = z.infer<typeof sharedWriteAnswer>;
export type ServerShareAnswer = z.infer<typeof serverShareAnswer>;
export type AutoSavePreference = z.infer<typeof autoSavePreference>;
export type RecoveryStatus = z.infer<typeof recoveryStatus>;
export type RecoveryKeySaved = z.infer<typeof recoveryKeySaved>;
export type TwoFactorStatus = z.infer<typeof twoFactorStatus>;
export type TotpSetup = z.infer<typeof totpSetup>;
export type BackupCodes = z.infer<typeof backupCodes>;
export type Device = z.infer<typeof device>;
export type DeviceList = z.infer<typeof deviceList>;
export type DateLocale = z.infer<typeof dateLocale>;
export type Preferences = z.infer<typeof preferences>;
