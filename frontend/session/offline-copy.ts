// The offline copy's text: what the session hands to the host, and the strict shape it must have
// when read back. Only what the service itself stores goes in: never a token, key or plaintext.
import * as z from "zod/mini";
import * as s from "../api/schemas";
import { isEmailText } from "./stored";
import type { OfflineCopy } from "./types";
import { readJson } from "../api/json";
import { escapedPart, type EscapedText } from "./host";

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

// A record's text, escaped as the insides of a JSON string for the host message that carries the
// copy. Made again for every copy rather than kept: kept texts would hold a second copy of every
// sealed record beside the vault's own.
function recordText(record: s.ItemRecord): string {
  return escapedPart(JSON.stringify(itemRecord(record)));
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
 * `offlineCopyText(copy)`, character for character, escaped for the host message and made without
 * holding the page's thread: the records' texts are made with `slice` asked before every few.
 */
export async function offlineCopyInSlices(copy: OfflineCopy, slice: () => Promise<void>): Promise<EscapedText> {
  const items = copy.items;
  // The members in the same order as offlineCopyText's, with the items spliced in as text.
  const head = JSON.stringify({
    format: offlineCopyFormat,
    deviceId: copy.deviceId,
    email: copy.email,
    revision: copy.revision,
    vaultKey: vaultKeyRecord(copy.vaultKey),
  });
  const parts = new Array<string>(2 * items.length + 2);
  parts[0] = escapedPart(`${head.slice(0, -1)},"items":[`);
  for (let n = 0; n < items.length; n++) {
    if (n % clockEvery === 0) await slice();
    parts[2 * n + 1] = n === 0 ? "" : ",";
    parts[2 * n + 2] = recordText(items[n] as s.ItemRecord);
  }
  parts[parts.length - 1] = escapedPart(`],"folders":${JSON.stringify(foldersRecord(copy.folders))}}`);
  return { escaped: parts };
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
