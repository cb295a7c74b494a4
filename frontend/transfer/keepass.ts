// KeePass 2 files through kdbxweb: the XML export and KDBX 3.1 / 4 databases opened with their password.
// Groups become sections ("Parent / Child"); the root group and the recycle bin are not sections.
import * as kdbxweb from "kdbxweb";
import { BatchBuilder, type RawItem } from "./entry";
import "./kdbx-argon2";
import type { ImportBatch, ImportError, ImportFormat } from "./types";

const standard = new Set(["Title", "UserName", "Password", "URL", "Notes", "otp", "TOTP Seed", "TOTP Settings"]);

function fieldText(value: kdbxweb.KdbxEntryField | undefined): string {
  if (value === undefined) return "";
  return typeof value === "string" ? value : value.getText();
}

function entryRaw(entry: kdbxweb.KdbxEntry, groups: readonly string[]): RawItem {
  const get = (key: string): string => fieldText(entry.fields.get(key));
  const extras: [string, string][] = [];
  for (const [key, value] of entry.fields) {
    if (!standard.has(key)) extras.push([key, fieldText(value)]);
  }
  return {
    name: get("Title"),
    username: get("UserName"),
    password: get("Password"),
    url: get("URL"),
    notes: get("Notes"),
    totp: get("otp") || get("TOTP Seed"),
    groups,
    extras,
  };
}

function collect(db: kdbxweb.Kdbx, format: ImportFormat): ImportBatch {
  const batch = new BatchBuilder();
  const bin = db.meta.recycleBinUuid;
  let order = 0;
  const walk = (group: kdbxweb.KdbxGroup, path: readonly string[]): void => {
    if (bin !== undefined && group.uuid.equals(bin)) return;
    for (const entry of group.entries) batch.add(++order, entryRaw(entry, path));
    for (const child of group.groups) walk(child, [...path, child.name ?? ""]);
  };
  for (const root of db.groups) walk(root, []);
  return { format, entries: batch.entries, problems: batch.problems };
}

function failure(error: unknown): ImportError {
  if (error instanceof kdbxweb.KdbxError) {
    if (error.code === kdbxweb.Consts.ErrorCodes.InvalidKey) return "wrong_password";
    if (error.code === kdbxweb.Consts.ErrorCodes.InvalidVersion || error.code === kdbxweb.Consts.ErrorCodes.Unsupported)
      return "unsupported";
  }
  return "damaged";
}

export type KeepassOutcome = { ok: true; batch: ImportBatch } | { ok: false; error: ImportError };

/** KDBX signature: 0x9AA2D903 then 0xB54BFB67 (either second signature version is refused later). */
export function isKdbx(bytes: Uint8Array): boolean {
  return bytes.length >= 8 && bytes[0] === 0x03 && bytes[1] === 0xd9 && bytes[2] === 0xa2 && bytes[3] === 0x9a;
}

export async function readKdbx(bytes: Uint8Array, password: string): Promise<KeepassOutcome> {
  const credentials = new kdbxweb.Credentials(kdbxweb.ProtectedValue.fromString(password));
  try {
    const copy = bytes.slice().buffer;
    const db = await kdbxweb.Kdbx.load(copy, credentials);
    return { ok: true, batch: collect(db, "kdbx") };
  } catch (error) {
    return { ok: false, error: failure(error) };
  }
}

export async function readKeepassXml(text: string): Promise<KeepassOutcome> {
  try {
    const db = await kdbxweb.Kdbx.loadXml(text, new kdbxweb.Credentials(null));
    return { ok: true, batch: collect(db, "keepass-xml") };
  } catch (error) {
    return { ok: false, error: failure(error) };
  }
}
