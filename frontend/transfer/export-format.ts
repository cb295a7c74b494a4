// This program's own export file (docs/export-format.md): a header naming the format, version and key
// derivation, then either the content in the clear or the content sealed with AES-256-GCM under a key
// that Argon2id derives from a file password. The header is bound to the sealed content as additional
// data, so a changed parameter or salt fails like a wrong password.
import { z } from "zod";
import { base64ToBytes, bytesToBase64 } from "../crypto/base64";
import { bufferSource, decodeUtf8, encodeUtf8, zeroize } from "../crypto/bytes";
import { checkKdfParams, defaultKdfParams, deriveMasterKey, generateKdfSalt, type KdfParams } from "../crypto/kdf";
import { AES_GCM, type DataKey } from "../crypto/keys";
import { openBlob, sealBlob } from "../crypto/seal";
import { checkItemFields, importanceLevels, itemKinds, labelledField, newItemFields } from "../items";
import { MAX_FOLDER_NAME } from "../crypto/folders";
import type { ExportContent } from "./export-content";
import type { ImportBatch, ImportProblem, ImportEntry, ReadOutcome } from "./types";

export const EXPORT_FORMAT = "nuvrel-export";
export const EXPORT_VERSION = 1;

/** Derives the file key's 32 bytes; the session's Argon2id (host or WebAssembly) unless a test says. */
export type FileKeyDerivation = (password: string, salt: Uint8Array, params: KdfParams) => Promise<Uint8Array>;

export interface SealOptions {
  readonly derive?: FileKeyDerivation;
  readonly params?: KdfParams;
}

interface KdfHeader {
  readonly algorithm: "argon2id";
  readonly version: 19;
  readonly memoryKib: number;
  readonly iterations: number;
  readonly parallelism: number;
  readonly salt: string;
}

/** The bytes the seal is bound to: the header's fields in a fixed order, whatever order the file has. */
function headerBytes(kdf: KdfHeader): Uint8Array {
  const { algorithm, version, memoryKib, iterations, parallelism, salt } = kdf;
  const bound = {
    format: EXPORT_FORMAT,
    version: EXPORT_VERSION,
    kdf: { algorithm, version, memoryKib, iterations, parallelism, salt },
  };
  return encodeUtf8(JSON.stringify(bound));
}

async function fileKey(
  derive: FileKeyDerivation,
  password: string,
  salt: Uint8Array,
  params: KdfParams,
  use: KeyUsage,
): Promise<DataKey> {
  const bytes = await derive(password, salt, params);
  try {
    return (await crypto.subtle.importKey("raw", bufferSource(bytes), AES_GCM, false, [use])) as DataKey;
  } finally {
    zeroize(bytes);
  }
}

function contentText(content: ExportContent): string {
  return JSON.stringify({ sections: content.sections, items: content.items });
}

/** The encrypted export file's text. */
export async function sealedExport(
  content: ExportContent,
  password: string,
  options: SealOptions = {},
): Promise<string> {
  const params = options.params ?? defaultKdfParams;
  const salt = generateKdfSalt();
  const kdf: KdfHeader = { algorithm: "argon2id", version: 19, ...params, salt: bytesToBase64(salt) };
  const key = await fileKey(options.derive ?? deriveMasterKey, password, salt, params, "encrypt");
  const plaintext = encodeUtf8(contentText(content));
  try {
    const sealed = await sealBlob(key, plaintext, headerBytes(kdf));
    const file = {
      format: EXPORT_FORMAT,
      version: EXPORT_VERSION,
      encrypted: true,
      kdf,
      cipher: { algorithm: "aes-256-gcm", iv: bytesToBase64(sealed.iv), tag: bytesToBase64(sealed.tag) },
      data: bytesToBase64(sealed.ciphertext),
    };
    return JSON.stringify(file, null, 2) + "\n";
  } finally {
    zeroize(plaintext);
  }
}

// --- reading ---

const header = z.object({ format: z.literal(EXPORT_FORMAT), version: z.number() }).loose();

const sealedFile = z.object({
  encrypted: z.literal(true),
  kdf: z.object({
    algorithm: z.literal("argon2id"),
    version: z.literal(19),
    memoryKib: z.number(),
    iterations: z.number(),
    parallelism: z.number(),
    salt: z.string(),
  }),
  cipher: z.object({ algorithm: z.literal("aes-256-gcm"), iv: z.string(), tag: z.string() }),
  data: z.string(),
});

const plainFile = z.object({ encrypted: z.literal(false) });

const body = z.object({
  sections: z.array(z.string()),
  items: z.array(z.unknown()),
});

const exportedFields = z
  .object({
    kind: z.enum(itemKinds as [string, ...string[]]),
    importance: z.enum(importanceLevels as [string, ...string[]]),
    section: z.string(),
  })
  .loose();

function entryOf(index: number, value: unknown): { entry: ImportEntry } | { problem: ImportProblem } {
  const line = index + 1;
  const shape = exportedFields.safeParse(value);
  if (!shape.success || typeof value !== "object" || value === null) return { problem: { line, reason: "empty" } };
  const kind = shape.data.kind as ImportEntry["item"]["kind"];
  const given = value as Record<string, unknown>;
  // Every field the file has, over the defaults of its kind; the rules of a saved item then decide.
  const fields = { ...newItemFields(kind) } as Record<string, unknown>;
  for (const name of Object.keys(fields))
    if (name !== "folderId" && Object.hasOwn(given, name)) fields[name] = given[name];
  const check = checkItemFields(fields as unknown as ReturnType<typeof newItemFields>);
  if (!check.ok) {
    if (check.field === "name" && fields["name"] === "") return { problem: { line, reason: "no_name" } };
    return { problem: { line, reason: "too_long", field: labelledField(check.field) } };
  }
  const section = shape.data.section.trim();
  if (Array.from(section).length > MAX_FOLDER_NAME) return { problem: { line, reason: "too_long", field: "name" } };
  const f = fields as unknown as ReturnType<typeof newItemFields>;
  return {
    entry: {
      line,
      item: {
        kind,
        name: f.name,
        username: f.username,
        password: f.password,
        url: f.url,
        notes: f.notes,
        totpSecret: f.totpSecret,
        favorite: f.favorite,
        importance: f.importance,
        holder: f.holder,
        number: f.number,
        expiry: f.expiry,
        cvv: f.cvv,
        pin: f.pin,
        bankName: f.bankName,
        iban: f.iban,
        swift: f.swift,
        section,
      },
    },
  };
}

function batchOf(value: unknown): ReadOutcome {
  const parsed = body.safeParse(value);
  if (!parsed.success) return { ok: false, error: "damaged" };
  const entries: ImportEntry[] = [];
  const problems: ImportProblem[] = [];
  parsed.data.items.forEach((item, index) => {
    const read = entryOf(index, item);
    if ("entry" in read) entries.push(read.entry);
    else problems.push(read.problem);
  });
  const batch: ImportBatch = { format: "nuvrel", entries, problems };
  return { ok: true, batch };
}

function bytesOf(text: string): Uint8Array | null {
  try {
    return base64ToBytes(text);
  } catch {
    return null;
  }
}

export function isOwnExport(value: unknown): boolean {
  return header.safeParse(value).success;
}

/**
 * Reads a parsed JSON file of this program's export, or answers null when it is another format. A
 * sealed file needs its password: without one it answers "password_needed".
 */
export async function readOwnExport(
  value: unknown,
  password: string | undefined,
  derive: FileKeyDerivation = deriveMasterKey,
): Promise<ReadOutcome | null> {
  const head = header.safeParse(value);
  if (!head.success) return null;
  if (head.data.version !== EXPORT_VERSION) return { ok: false, error: "unsupported" };
  if (plainFile.safeParse(value).success) return batchOf(value);
  const sealed = sealedFile.safeParse(value);
  if (!sealed.success) return { ok: false, error: "damaged" };
  const { kdf, cipher, data } = sealed.data;
  const params = { memoryKib: kdf.memoryKib, iterations: kdf.iterations, parallelism: kdf.parallelism };
  const salt = bytesOf(kdf.salt);
  const iv = bytesOf(cipher.iv);
  const tag = bytesOf(cipher.tag);
  const ciphertext = bytesOf(data);
  if (salt?.length !== 16 || iv?.length !== 12 || tag?.length !== 16 || ciphertext === null)
    return { ok: false, error: "damaged" };
  try {
    // A hostile file must not choose the work factor.
    checkKdfParams(params);
  } catch {
    return { ok: false, error: "damaged" };
  }
  if (password === undefined) return { ok: false, error: "password_needed" };
  let plaintext: Uint8Array;
  try {
    const key = await fileKey(derive, password, salt, params, "decrypt");
    plaintext = await openBlob(key, { iv, ciphertext, tag }, headerBytes(kdf));
  } catch {
    return { ok: false, error: "wrong_password" };
  }
  try {
    return batchOf(JSON.parse(decodeUtf8(plaintext)));
  } catch {
    return { ok: false, error: "damaged" };
  } finally {
    zeroize(plaintext);
  }
}
