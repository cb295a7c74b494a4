// Test support: a scripted service (answers queued per route, some held back to make
// interleavings), in-memory host adapters and a real key hierarchy without Argon2id.
import { ApiClient } from "../api/client";
import type { HttpFacility } from "../api/http";
import type * as s from "../api/schemas";
import { json, type ScriptedAnswer } from "./scripted-http";
import { bytesToBase64, base64ToBytes } from "../crypto/base64";
import { encodeUtf8 } from "../crypto/bytes";
import type { HelloRecord } from "../crypto/hello";
import { newItemId } from "../crypto/ids";
import { openItem } from "../crypto/items";
import { labels } from "../crypto/labels";
import { sealBlob } from "../crypto/seal";
import { checkKdfParams, type DerivedKeys, deriveKeysFromMasterKey, type KdfParams } from "../crypto/kdf";
import type { DataKey } from "../crypto/keys";
import type { PinRecord } from "../crypto/pin";
import { createVaultKey } from "../crypto/vault-key";
import { cryptoDeps } from "../session/crypto-deps";
import type { HelloAdapter, OfflineCopyStore, SecureStore, StoredSession, VaultDeps } from "../session/types";

export const origin = "https://service.test";

/** An answer that arrives only when the test releases it. */
export interface Held {
  readonly held: true;
  /** Settles once the request has been made. */
  readonly arrived: Promise<void>;
  release(answer: ScriptedAnswer): void;
  /** The service's side: notes the request and waits for the release. */
  take(): Promise<ScriptedAnswer>;
}

export function held(): Held {
  let release!: (answer: ScriptedAnswer) => void;
  let arrive!: () => void;
  const answer = new Promise<ScriptedAnswer>((resolve) => (release = resolve));
  const arrived = new Promise<void>((resolve) => (arrive = resolve));
  return {
    held: true,
    arrived,
    release,
    take: () => {
      arrive();
      return answer;
    },
  };
}

type Queued = ScriptedAnswer | Held;

export interface SeenRequest {
  readonly route: string;
  readonly url: string;
  readonly body: unknown;
  readonly authorization: string | undefined;
}

const unscripted: ScriptedAnswer = json(599, { ok: false, error: { code: "unscripted" } });

/** Answers per route ("GET /api/vault/items", without the query); a route's default answers when its queue is empty. */
export class ScriptedService {
  readonly requests: SeenRequest[] = [];
  readonly #queues = new Map<string, Queued[]>();
  readonly #defaults = new Map<string, ScriptedAnswer>();

  answer(route: string, ...answers: Queued[]): this {
    const queue = this.#queues.get(route) ?? [];
    queue.push(...answers);
    this.#queues.set(route, queue);
    return this;
  }

  byDefault(route: string, answer: ScriptedAnswer): this {
    this.#defaults.set(route, answer);
    return this;
  }

  /** Routes asked for, in order, without the background loads the test does not look at. */
  routes(ignore: readonly string[] = backgroundRoutes): string[] {
    return this.requests.map((r) => r.route).filter((route) => !ignore.includes(route));
  }

  count(route: string): number {
    return this.requests.filter((r) => r.route === route).length;
  }

  readonly http: HttpFacility = async (url, request) => {
    const path = url.slice(origin.length).split("?")[0] ?? "";
    const route = `${request.method} ${path}`;
    this.requests.push({
      route,
      url,
      body: request.body === undefined ? undefined : (JSON.parse(request.body) as unknown),
      authorization: request.headers["authorization"],
    });
    const next = this.#queues.get(route)?.shift() ?? this.#defaults.get(route) ?? unscripted;
    const answer = "held" in next ? await next.take() : next;
    if ("fail" in answer) throw new TypeError("request failed");
    if ("bodyFails" in answer) return { status: answer.status, text: () => Promise.reject(new TypeError("cut off")) };
    return { status: answer.status, text: () => Promise.resolve(answer.text) };
  };
}

export const backgroundRoutes = ["GET /api/account/auto-save", "GET /api/vault/folders", "GET /api/desktop/shared"];

export const routes = {
  prelogin: "POST /api/desktop/prelogin",
  login: "POST /api/desktop/login",
  secondFactor: "POST /api/desktop/login/2fa",
  emailCode: "POST /api/desktop/login/2fa/email",
  signup: "POST /api/desktop/signup",
  logout: "POST /api/desktop/logout",
  vaultKey: "GET /api/auth/vault-key",
  items: "GET /api/vault/items",
  sync: "GET /api/vault/sync",
  autoSave: "GET /api/account/auto-save",
  setAutoSave: "POST /api/account/auto-save",
  folders: "GET /api/vault/folders",
  putFolders: "PUT /api/vault/folders",
  shared: "GET /api/desktop/shared",
  pinSetup: "POST /api/pin/setup",
  pinUnlock: "POST /api/pin/unlock",
  pinDisable: "DELETE /api/pin",
  helloSetup: "POST /api/desktop/hello/setup",
  helloUnlock: "POST /api/desktop/hello/unlock",
  helloDisable: "DELETE /api/desktop/hello",
} as const;

export const sharedItemRoute = (method: "PUT" | "DELETE", collectionId: string, id: string): string =>
  `${method} /api/collections/${collectionId}/items/${id}`;

export const itemRoute = (method: "PUT" | "DELETE", id: string): string => `${method} /api/vault/items/${id}`;

export const token = `nvd_${"T".repeat(43)}`;
export const deviceId = "5d41402a-bc4b-4a76-b971-9d911017c592";
export const email = "user@example.test";
export const password = "correct horse battery";

/** Argon2id's place taken by one SHA-256: the same key hierarchy from the master key on. */
export async function fastDeriveKeys(password: string, salt: Uint8Array, params: KdfParams): Promise<DerivedKeys> {
  checkKdfParams(params);
  const input = new Uint8Array([...encodeUtf8(password), ...salt]);
  return deriveKeysFromMasterKey(new Uint8Array(await crypto.subtle.digest("SHA-256", input)));
}

export interface TestAccount {
  readonly vaultKey: DataKey;
  readonly prelogin: s.PreloginRecord;
  readonly vaultKeyRecord: s.VaultKeyRecord;
}

export async function testAccount(): Promise<TestAccount> {
  const salt = crypto.getRandomValues(new Uint8Array(16));
  const kdfParams = { memoryKib: 19456, iterations: 2, parallelism: 1 };
  const { encKey } = await fastDeriveKeys(password, salt, kdfParams);
  const created = await createVaultKey(encKey);
  const kdfSalt = bytesToBase64(salt);
  return {
    vaultKey: created.vaultKey,
    prelogin: { kdfSalt, kdfParams },
    vaultKeyRecord: {
      wrappedVaultKey: bytesToBase64(created.wrappedVaultKey),
      wrapIv: bytesToBase64(created.wrapIv),
      wrapTag: bytesToBase64(created.wrapTag),
      kdfSalt,
      kdfParams,
    },
  };
}

/** An item record as the service stores it, sealed for real; `payload` may be any JSON value. */
export async function sealedRecord(
  vaultKey: DataKey,
  payload: unknown,
  meta: { id?: string; version?: number; revision?: number; updatedAt?: string } = {},
): Promise<s.ItemRecord> {
  const id = meta.id ?? newItemId();
  const name = (payload as { name?: unknown } | null)?.name;
  const body = await sealBlob(vaultKey, encodeUtf8(JSON.stringify(payload)), encodeUtf8(labels.item(id)));
  const sealedName = await sealBlob(
    vaultKey,
    encodeUtf8(typeof name === "string" ? name : ""),
    encodeUtf8(labels.name(id)),
  );
  return {
    id,
    ciphertext: bytesToBase64(body.ciphertext),
    iv: bytesToBase64(body.iv),
    tag: bytesToBase64(body.tag),
    encryptedName: bytesToBase64(sealedName.ciphertext),
    nameIv: bytesToBase64(sealedName.iv),
    nameTag: bytesToBase64(sealedName.tag),
    version: meta.version ?? 1,
    revision: meta.revision ?? 1,
    updatedAt: meta.updatedAt ?? "2026-12-01T10:00:00Z",
  };
}

export async function openRecord(
  vaultKey: DataKey,
  record: { id: string; iv: string; ciphertext: string; tag: string },
) {
  return openItem(vaultKey, {
    id: record.id,
    iv: base64ToBytes(record.iv),
    ciphertext: base64ToBytes(record.ciphertext),
    tag: base64ToBytes(record.tag),
  });
}

export class MemoryStore implements SecureStore {
  session: StoredSession | null = null;
  pin: PinRecord | null = null;
  failReads = false;

  async loadSession() {
    if (this.failReads) throw new Error("store unavailable");
    return this.session;
  }
  async saveSession(session: StoredSession) {
    this.session = { ...session };
  }
  async loadPin(deviceId: string) {
    return this.pin !== null && this.pin.deviceId === deviceId ? this.pin : null;
  }
  async savePin(record: PinRecord) {
    this.pin = record;
  }
  async deletePin(deviceId: string) {
    if (this.pin?.deviceId === deviceId) this.pin = null;
  }
  async clear() {
    this.session = null;
    this.pin = null;
  }
  async clearSession() {
    this.session = null;
  }
}

export const pinRecord = (forDevice = deviceId): PinRecord => ({
  deviceId: forDevice,
  pinSalt: new Uint8Array(16),
  iv: new Uint8Array(12),
  ciphertext: new Uint8Array(32),
  tag: new Uint8Array(16),
});

/** Only the record storage and the service switch-off are used before the unlock methods exist. */
export class MemoryHello {
  blob: HelloRecord | null = null;
  disabledWith: string[] = [];

  adapter(): HelloAdapter {
    const refuse = (): never => {
      throw new Error("not used by these tests");
    };
    return {
      available: async () => false,
      createKey: async () => false,
      sign: async () => null,
      loadBlob: async (id) => (this.blob !== null && this.blob.deviceId === id.toLowerCase() ? this.blob : null),
      saveBlob: async (record) => {
        this.blob = record;
      },
      deleteBlob: async () => {
        this.blob = null;
      },
      challenge: refuse,
      deriveWrapKey: refuse,
      wrap: refuse,
      unwrap: refuse,
      setup: refuse,
      unlock: refuse,
      disable: async (t) => {
        this.disabledWith.push(t);
        return { ok: true, data: {} };
      },
    };
  }
}

export class MemoryCache implements OfflineCopyStore {
  cleared = 0;
  async load() {
    return null;
  }
  async save() {}
  async clear() {
    this.cleared += 1;
  }
}

export interface Harness {
  readonly service: ScriptedService;
  readonly store: MemoryStore;
  readonly hello: MemoryHello;
  readonly cache: MemoryCache;
  readonly clock: { now: number };
  readonly deps: VaultDeps;
}

export function harness(overrides: Partial<VaultDeps> = {}): Harness {
  const service = new ScriptedService()
    .byDefault(routes.autoSave, json(200, { ok: true, data: { logins: false, cards: false } }))
    .byDefault(routes.folders, json(200, { ok: true, data: { folders: null } }));
  const store = new MemoryStore();
  const hello = new MemoryHello();
  const cache = new MemoryCache();
  const clock = { now: 1_800_000_000_000 };
  const deps: VaultDeps = {
    api: new ApiClient(origin, service.http),
    store,
    cache,
    hello: hello.adapter(),
    ...cryptoDeps(),
    deriveKeys: fastDeriveKeys,
    deviceName: () => "Nuvrel — Windows",
    now: () => clock.now,
    idleMs: 900_000,
    ...overrides,
  };
  return { service, store, hello, cache, clock, deps };
}

export const ok = (data: unknown): ScriptedAnswer => json(200, { ok: true, data });
export const err = (status: number, code: string, extra: Record<string, unknown> = {}): ScriptedAnswer =>
  json(status, { ok: false, error: { code, ...extra } });
export const unauthorized = err(401, "unauthorized");
