// The offline copy's text: what the session hands to the host, and the strict shape it must have
// when read back. Only what the service itself stores goes in: never a token, key or plaintext.
import * as z from "zod/mini";
import * as s from "../api/schemas";
import { isEmailText } from "./stored";
import type { OfflineCopy } from "./types";
import { readJson } from "../api/json";

export const offlineCopyFormat = 1;

function vaultKeyRecord(record: s.VaultKeyRecord): s.VaultKeyRecord {
  const { memoryKib, iterations, parallelism } = record.kdfParams;
  return {
    wrappedVaultKey: record.wrappedVaultKey,
    wrapIv: record.wrapIv,
    wrapTag: record.wrapTag,
    kdfSalt: record.kdfSalt,
    kdfParams: { memoryKib, iterations, parallelism },
  };
}

function itemRecord(record: s.ItemRecord): s.ItemRecord {
  return {
    id: record.id,
    ciphertext: record.ciphertext,
    iv: record.iv,
    tag: record.tag,
    encryptedName: record.encryptedName,
    nameIv: record.nameIv,
    nameTag: record.nameTag,
    version: record.version,
    revision: record.revision,
    updatedAt: record.updatedAt,
  };
}

function foldersRecord(sealed: s.FolderRecord | null): s.FolderRecord | null {
  return sealed === null
    ? null
    : { ciphertext: sealed.ciphertext, iv: sealed.iv, tag: sealed.tag, version: sealed.version };
}

/** Compact JSON, `format` first and the members in a fixed order; records are copied member by member. */
export function offlineCopyText(copy: OfflineCopy): string {
  return JSON.stringify({
    format: offlineCopyFormat,
    deviceId: copy.deviceId,
    email: copy.email,
    revision: copy.revision,
    vaultKey: vaultKeyRecord(copy.vaultKey),
    items: copy.items.map(itemRecord),
    folders: foldersRecord(copy.folders),
  });
}

// A record's text, made once per record object: the vault holds a changed record as a new object,
// so a sync that brings k changes makes k texts and reuses the rest. Only sealed text is kept.
const recordTexts = new WeakMap<s.ItemRecord, string>();

function recordText(record: s.ItemRecord): string {
  let text = recordTexts.get(record);
  if (text === undefined) {
    text = JSON.stringify(itemRecord(record));
    recordTexts.set(record, text);
  }
  return text;
}

/** Records made into text between two looks at the clock. */
const clockEvery = 100;

/** A pause after every `sliceMs` of work, so the page paints between slices. */
export function pageSlices(sliceMs = 8): () => Promise<void> {
  let start = performance.now();
  return async () => {
    if (performance.now() - start < sliceMs) return;
    await new Promise((resolve) => setTimeout(resolve, 0));
    start = performance.now();
  };
}

/**
 * `offlineCopyText(copy)`, character for character, made without holding the page's thread: the
 * records' texts are made with `slice` asked between every few, and kept for the next copy.
 */
export async function offlineCopyTextInSlices(copy: OfflineCopy, slice: () => Promise<void>): Promise<string> {
  const items = copy.items;
  const texts = new Array<string>(items.length);
  for (let n = 0; n < items.length; n++) {
    if (n % clockEvery === 0) await slice();
    texts[n] = recordText(items[n] as s.ItemRecord);
  }
  // The members in the same order as offlineCopyText's, with the items spliced in as text.
  const head = JSON.stringify({
    format: offlineCopyFormat,
    deviceId: copy.deviceId,
    email: copy.email,
    revision: copy.revision,
    vaultKey: vaultKeyRecord(copy.vaultKey),
  });
  return `${head.slice(0, -1)},"items":[${texts.join(",")}],"folders":${JSON.stringify(foldersRecord(copy.folders))}}`;
}

// The top level admits no other member; inside the records extra members are dropped.
const storedCopy = z.strictObject({
  format: z.literal(offlineCopyFormat),
  deviceId: s.uuid,
  email: z.string().check(z.refine(isEmailText)),
  revision: s.integer.check(z.minimum(0)),
  vaultKey: s.vaultKeyRecord,
  items: z.array(s.itemRecord),
  folders: z.optional(z.nullable(s.folderRecord)),
});

/** The copy in `text`, or null for anything that is not exactly an accepted copy. */
export function readOfflineCopy(text: unknown): OfflineCopy | null {
  const parsed = storedCopy.safeParse(readJson(text));
  if (!parsed.success) return null;
  const { deviceId, email, revision, vaultKey, items, folders } = parsed.data;
  return { deviceId, email, revision, vaultKey, items, folders: folders ?? null };
}
