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

/** Compact JSON, `format` first and the members in a fixed order; records are copied member by member. */
export function offlineCopyText(copy: OfflineCopy): string {
  const sealed = copy.folders;
  const folders =
    sealed === null ? null : { ciphertext: sealed.ciphertext, iv: sealed.iv, tag: sealed.tag, version: sealed.version };
  return JSON.stringify({
    format: offlineCopyFormat,
    deviceId: copy.deviceId,
    email: copy.email,
    revision: copy.revision,
    vaultKey: vaultKeyRecord(copy.vaultKey),
    items: copy.items.map(itemRecord),
    folders,
  });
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
