import { argon2UsesSimd, prepareArgon2 } from "./argon2";
import { encodeUtf8, randomBytes, zeroize } from "./bytes";
import { newItemId } from "./ids";
import { openItem, type SealedItem, sealItem } from "./items";
import { defaultKdfParams, deriveMasterKey, type KdfParams } from "./kdf";
import type { DataKey } from "./keys";
import { AES_GCM, usagesFor } from "./keys";

export interface CryptoBenchOptions {
  /** Derivations at `params` after the warm-up; the first one is reported apart. Default 4. */
  derivations?: number;
  /** Items sealed, then opened again with `openItem`. Default 10000. */
  items?: number;
  /** Default `defaultKdfParams`. */
  params?: KdfParams;
  /** Idle time between the warm-up and the first derivation, as a user takes to type. Default 1000. */
  pauseAfterPrepareMs?: number;
  /** Password and salt, so that a native run can be given the very same inputs. */
  password?: string;
  salt?: Uint8Array;
}

export interface CryptoBenchResult {
  params: KdfParams;
  simd: boolean | null;
  prepareMs: number;
  firstDerivationMs: number;
  laterDerivationMs: number[];
  /** Median of the later derivations. */
  warmDerivationMs: number;
  items: number;
  openItemsMs: number;
  /** The derived tag in hex, to check the run against the native one. */
  tagHex: string;
}

export function median(values: readonly number[]): number {
  if (values.length === 0) return Number.NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  const at = (index: number): number => sorted[index] ?? Number.NaN;
  return sorted.length % 2 === 1 ? at(mid) : (at(mid - 1) + at(mid)) / 2;
}

function sampleItem(i: number) {
  return {
    name: `Item ${i}`,
    kind: "login",
    username: `user${i}@example.com`,
    password: "correct-horse-battery-staple",
    url: "https://example.com/login",
    notes: "",
    folderId: "",
    favorite: false,
  };
}

/**
 * Times Argon2id the way unlock runs it (warm-up first, as at page start) and opening a vault's worth of items.
 * Meant to run inside the program's web view; compare with a native derivation of the same inputs.
 */
export async function runCryptoBench(options: CryptoBenchOptions = {}): Promise<CryptoBenchResult> {
  const params = options.params ?? defaultKdfParams;
  const derivations = Math.max(1, options.derivations ?? 4);
  const count = options.items ?? 10000;
  const password = options.password ?? "benchmark password";
  const salt = options.salt ?? encodeUtf8("nuvrel-kat-salt1");

  let start = performance.now();
  await prepareArgon2();
  const prepareMs = performance.now() - start;
  await new Promise((resolve) => setTimeout(resolve, options.pauseAfterPrepareMs ?? 1000));

  const times: number[] = [];
  let tagHex = "";
  for (let i = 0; i < derivations; i++) {
    start = performance.now();
    const tag = await deriveMasterKey(password, salt, params);
    times.push(performance.now() - start);
    tagHex = Array.from(tag, (b) => b.toString(16).padStart(2, "0")).join("");
    zeroize(tag);
  }

  const vaultKey = (await crypto.subtle.importKey(
    "raw",
    Uint8Array.from(randomBytes(32)),
    AES_GCM,
    false,
    usagesFor("data"),
  )) as DataKey;
  const sealed: SealedItem[] = [];
  for (let i = 0; i < count; i++) sealed.push(await sealItem(vaultKey, newItemId(), sampleItem(i)));
  start = performance.now();
  for (const item of sealed) await openItem(vaultKey, item);
  const openItemsMs = performance.now() - start;

  const later = times.slice(1);
  return {
    params: { ...params },
    simd: argon2UsesSimd(),
    prepareMs,
    firstDerivationMs: times[0] ?? Number.NaN,
    laterDerivationMs: later,
    warmDerivationMs: median(later),
    items: count,
    openItemsMs,
    tagHex,
  };
}
