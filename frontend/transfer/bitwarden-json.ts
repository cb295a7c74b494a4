// Bitwarden's unencrypted JSON export: {encrypted: false, folders: [{id, name}], items: [...]}, where an
// item's type is 1 login, 2 secure note, 3 card, 4 identity. Identities have no kind here: their fields
// go to the notes of an entry named after them.
import { z } from "zod";
import { BatchBuilder, type RawItem } from "./entry";
import type { ImportBatch } from "./types";

const text = z
  .string()
  .nullish()
  .transform((v) => v ?? "");
const field = z.object({ name: text, value: text }).loose();
const item = z
  .object({
    type: z.number(),
    name: text,
    notes: text,
    favorite: z.boolean().nullish(),
    folderId: z.string().nullish(),
    fields: z.array(field).nullish(),
    login: z
      .object({ username: text, password: text, totp: text, uris: z.array(z.object({ uri: text }).loose()).nullish() })
      .loose()
      .nullish(),
    card: z
      .object({ cardholderName: text, brand: text, number: text, expMonth: text, expYear: text, code: text })
      .loose()
      .nullish(),
    identity: z.record(z.string(), z.unknown()).nullish(),
  })
  .loose();

export const bitwardenJsonShape = z
  .object({
    encrypted: z.literal(false).optional(),
    folders: z.array(z.object({ id: z.string(), name: z.string() }).loose()).optional(),
    items: z.array(z.unknown()),
  })
  .loose();

export function isBitwardenJson(value: unknown): boolean {
  return bitwardenJsonShape.safeParse(value).success;
}

function expiry(month: string, year: string): string {
  if (month === "" && year === "") return "";
  return `${month.padStart(2, "0")}/${year.slice(-2)}`;
}

function raw(entry: z.infer<typeof item>, folders: Map<string, string>): RawItem {
  const folder = entry.folderId == null ? undefined : folders.get(entry.folderId);
  const common = {
    name: entry.name,
    notes: entry.notes,
    favorite: entry.favorite ?? false,
    groups: folder === undefined ? [] : [folder],
    extras: (entry.fields ?? []).map((f) => [f.name, f.value] as const),
  };
  if (entry.type === 3 && entry.card) {
    const c = entry.card;
    return {
      ...common,
      kind: "card",
      holder: c.cardholderName,
      number: c.number,
      cvv: c.code,
      expiry: expiry(c.expMonth, c.expYear),
    };
  }
  if (entry.type === 4 && entry.identity) {
    const values = Object.entries(entry.identity).filter(
      (pair): pair is [string, string] => typeof pair[1] === "string",
    );
    return { ...common, extras: [...values, ...common.extras] };
  }
  const login = entry.login;
  const [first, ...others] = (login?.uris ?? []).map((u) => u.uri).filter((u) => u !== "");
  return {
    ...common,
    username: login?.username ?? "",
    password: login?.password ?? "",
    totp: login?.totp ?? "",
    url: first ?? "",
    extras: [...common.extras, ["Other addresses", others.join(", ")]],
  };
}

/** Reads an already parsed export; false when the value is not one (or is the encrypted kind). */
export function readBitwardenJson(value: unknown): ImportBatch | null {
  const parsed = bitwardenJsonShape.safeParse(value);
  if (!parsed.success) return null;
  const folders = new Map((parsed.data.folders ?? []).map((f) => [f.id, f.name]));
  const batch = new BatchBuilder();
  parsed.data.items.forEach((candidate, index) => {
    const entry = item.safeParse(candidate);
    if (entry.success) batch.add(index + 1, raw(entry.data, folders));
    else batch.problems.push({ line: index + 1, reason: "empty" });
  });
  return { format: "bitwarden-json", entries: batch.entries, problems: batch.problems };
}
