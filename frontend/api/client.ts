// The service's HTTP API as typed operations. Stateless: the caller hands in the token each time.
import type * as z from "zod/mini";
import type { HttpFacility, HttpMethod } from "./http";
import { decimal, isAccountPath, pathSegment } from "./paths";
import * as s from "./schemas";
import { type ApiResult, badRequest, type Operation, send, type Transport } from "./transport";

export const desktopBasePath = "/api/desktop";

export interface LoginBody {
  readonly email: string;
  readonly authHash: string;
  /** Only when the device already has one from an earlier sign-in. */
  readonly deviceId?: string;
  readonly deviceName: string;
  readonly replaceDevice: boolean;
}

type SecondStep =
  | { readonly code: string }
  | { readonly backupCode: string }
  | { readonly pinAuth: string }
  | { readonly emailCode: string };

export type SecondFactorBody = { readonly ticket: string; readonly replaceDevice: boolean } & SecondStep;

export type SignUpLocale = "ar" | "en";

export interface SignUpBody {
  readonly email: string;
  readonly locale: SignUpLocale;
  readonly authHash: string;
  readonly kdfSalt: string;
  readonly kdfParams: s.KdfParamsRecord;
  readonly wrappedVaultKey: string;
  readonly wrapIv: string;
  readonly wrapTag: string;
}

export interface SealedItemBody {
  readonly ciphertext: string;
  readonly iv: string;
  readonly tag: string;
  readonly encryptedName: string;
  readonly nameIv: string;
  readonly nameTag: string;
  /** 0 for a new item, else the version the edit started from. */
  readonly baseVersion: number;
}

export interface SharedItemBody extends SealedItemBody {
  readonly keyVersion: number;
}

export interface FolderBody {
  readonly ciphertext: string;
  readonly iv: string;
  readonly tag: string;
  readonly baseVersion: number;
}

export interface PinSetupBody {
  readonly authHash: string;
  readonly pinAuth: string;
}

export type AutoSaveChange = { readonly logins: boolean } | { readonly cards: boolean };

export interface AccountRequest {
  readonly method?: HttpMethod;
  readonly body?: unknown;
}

/**
 * Copies the named members that are present, in the given order: bodies carry exactly the members
 * the endpoint takes, and unused ones are left out rather than sent empty.
 */
function pick(source: object, keys: readonly string[]): Record<string, unknown> {
  const record = source as Record<string, unknown>;
  const out: Record<string, unknown> = {};
  for (const key of keys) {
    if (record[key] !== undefined) out[key] = record[key];
  }
  return out;
}

const sealedItemKeys = ["ciphertext", "iv", "tag", "encryptedName", "nameIv", "nameTag"] as const;
const httpMethods: readonly string[] = ["GET", "POST", "PUT", "DELETE"];

export class ApiClient {
  readonly #transport: Transport;
  readonly #base: string;

  constructor(origin: string, http: HttpFacility, basePath: string = desktopBasePath) {
    this.#transport = { origin, http, flavour: "api" };
    this.#base = basePath;
  }

  #send<T>(op: Operation<T>): Promise<ApiResult<T>> {
    return send(this.#transport, op);
  }

  // Operations are bound properties so that callers may pass them around on their own.

  readonly prelogin = (email: string): Promise<ApiResult<s.PreloginRecord>> =>
    this.#send({ method: "POST", path: `${this.#base}/prelogin`, body: { email }, schema: s.preloginRecord });

  readonly login = (body: LoginBody): Promise<ApiResult<s.TokenRecord>> =>
    this.#send({
      method: "POST",
      path: `${this.#base}/login`,
      body: pick(body, ["email", "authHash", "deviceId", "deviceName", "replaceDevice"]),
      schema: s.tokenRecord,
    });

  readonly secondFactor = (body: SecondFactorBody): Promise<ApiResult<s.TokenRecord>> =>
    this.#send({
      method: "POST",
      path: `${this.#base}/login/2fa`,
      body: pick(body, ["ticket", "code", "backupCode", "pinAuth", "emailCode", "replaceDevice"]),
      schema: s.tokenRecord,
    });

  readonly loginEmailCode = (ticket: string): Promise<ApiResult<unknown>> =>
    this.#send({ method: "POST", path: `${this.#base}/login/2fa/email`, body: { ticket }, schema: s.anyData });

  readonly signup = (body: SignUpBody): Promise<ApiResult<unknown>> =>
    this.#send({
      method: "POST",
      path: `${this.#base}/signup`,
      body: {
        ...pick(body, ["email", "locale", "authHash", "kdfSalt"]),
        kdfParams: pick(body.kdfParams, ["memoryKib", "iterations", "parallelism"]),
        ...pick(body, ["wrappedVaultKey", "wrapIv", "wrapTag"]),
      },
      schema: s.anyData,
    });

  readonly logout = (token: string): Promise<ApiResult<unknown>> =>
    this.#send({ method: "POST", path: `${this.#base}/logout`, token, body: {}, schema: s.anyData });

  /** Any account-settings endpoint; paths outside the allowed list are refused unsent. */
  readonly account = (token: string, path: string, request: AccountRequest = {}): Promise<ApiResult<unknown>> => {
    const method = request.method ?? "GET";
    if (typeof path !== "string" || !isAccountPath(path) || !httpMethods.includes(method)) {
      return Promise.resolve(badRequest);
    }
    return this.#send({ method, path, token, body: request.body, schema: s.anyData });
  };

  readonly vaultKey = (token: string): Promise<ApiResult<s.VaultKeyRecord>> =>
    this.#send({ method: "GET", path: "/api/auth/vault-key", token, schema: s.vaultKeyRecord });

  readonly autoSave = (token: string): Promise<ApiResult<s.AutoSavePreference>> =>
    this.#send({ method: "GET", path: "/api/account/auto-save", token, schema: s.autoSavePreference });

  readonly setAutoSave = (token: string, change: AutoSaveChange): Promise<ApiResult<s.AutoSavePreference>> =>
    this.#send({
      method: "POST",
      path: "/api/account/auto-save",
      token,
      body: pick(change, ["logins", "cards"]),
      schema: s.autoSavePreference,
    });

  readonly items = (token: string): Promise<ApiResult<s.ItemListing>> =>
    this.#send({ method: "GET", path: "/api/vault/items", token, schema: s.itemListing });

  readonly sync = (token: string, since: number): Promise<ApiResult<s.ChangePage>> => {
    const revision = decimal(since);
    if (revision === undefined) return Promise.resolve(badRequest);
    return this.#send({ method: "GET", path: `/api/vault/sync?since=${revision}`, token, schema: s.changePage });
  };

  readonly putItem = (token: string, itemId: string, body: SealedItemBody): Promise<ApiResult<s.PutItemAnswer>> => {
    const id = pathSegment(itemId);
    if (id === undefined) return Promise.resolve(badRequest);
    return this.#send({
      method: "PUT",
      path: `/api/vault/items/${id}`,
      token,
      body: pick(body, [...sealedItemKeys, "baseVersion"]),
      schema: s.putItemAnswer,
    });
  };

  readonly deleteItem = (token: string, itemId: string, baseVersion: number): Promise<ApiResult<s.DeletionRecord>> => {
    const id = pathSegment(itemId);
    const version = decimal(baseVersion);
    if (id === undefined || version === undefined) return Promise.resolve(badRequest);
    return this.#send({
      method: "DELETE",
      path: `/api/vault/items/${id}?baseVersion=${version}`,
      token,
      schema: s.deletionRecord,
    });
  };

  readonly folders = (token: string): Promise<ApiResult<s.FolderAnswer>> =>
    this.#send({ method: "GET", path: "/api/vault/folders", token, schema: s.folderAnswer });

  readonly putFolders = (token: string, body: FolderBody): Promise<ApiResult<s.FolderAnswer>> =>
    this.#send({
      method: "PUT",
      path: "/api/vault/folders",
      token,
      body: pick(body, ["ciphertext", "iv", "tag", "baseVersion"]),
      schema: s.folderAnswer,
    });

  readonly shared = (token: string): Promise<ApiResult<s.SharedListing>> =>
    this.#send({ method: "GET", path: `${this.#base}/shared`, token, schema: s.sharedListing });

  readonly putSharedItem = (
    token: string,
    collectionId: string,
    itemId: string,
    body: SharedItemBody,
  ): Promise<ApiResult<s.SharedWriteAnswer>> => {
    const collection = pathSegment(collectionId);
    const id = pathSegment(itemId);
    if (collection === undefined || id === undefined) return Promise.resolve(badRequest);
    return this.#send({
      method: "PUT",
      path: `/api/collections/${collection}/items/${id}`,
      token,
      body: pick(body, [...sealedItemKeys, "keyVersion", "baseVersion"]),
      schema: s.sharedWriteAnswer,
    });
  };

  readonly deleteSharedItem = (
    token: string,
    collectionId: string,
    itemId: string,
    baseVersion: number,
  ): Promise<ApiResult<unknown>> => {
    const collection = pathSegment(collectionId);
    const id = pathSegment(itemId);
    const version = decimal(baseVersion);
    if (collection === undefined || id === undefined || version === undefined) return Promise.resolve(badRequest);
    return this.#send({
      method: "DELETE",
      path: `/api/collections/${collection}/items/${id}?baseVersion=${version}`,
      token,
      schema: s.anyData,
    });
  };

  readonly pinSetup = (token: string, body: PinSetupBody): Promise<ApiResult<s.ServerShareAnswer>> =>
    this.#send({
      method: "POST",
      path: "/api/pin/setup",
      token,
      body: pick(body, ["authHash", "pinAuth"]),
      schema: s.serverShareAnswer,
    });

  readonly pinUnlock = (token: string, pinAuth: string): Promise<ApiResult<s.ServerShareAnswer>> =>
    this.#send({ method: "POST", path: "/api/pin/unlock", token, body: { pinAuth }, schema: s.serverShareAnswer });

  readonly pinDisable = (token: string): Promise<ApiResult<unknown>> =>
    this.#send({ method: "DELETE", path: "/api/pin", token, schema: s.anyData });
}

/** The authenticator endpoints: same transport, a stricter error envelope. */
export class HelloApiClient {
  readonly #transport: Transport;
  readonly #base: string;

  constructor(origin: string, http: HttpFacility, basePath: string = desktopBasePath) {
    this.#transport = { origin, http, flavour: "hello" };
    this.#base = basePath;
  }

  #send<T>(
    method: HttpMethod,
    path: string,
    token: string,
    body: unknown,
    schema: z.ZodMiniType<T>,
  ): Promise<ApiResult<T>> {
    return send(this.#transport, { method, path: this.#base + path, token, body, schema });
  }

  readonly helloSetup = (token: string, authHash: string): Promise<ApiResult<s.ServerShareAnswer>> =>
    this.#send("POST", "/hello/setup", token, { authHash }, s.helloServerShareAnswer);

  readonly helloUnlock = (token: string): Promise<ApiResult<s.ServerShareAnswer>> =>
    this.#send("POST", "/hello/unlock", token, {}, s.helloServerShareAnswer);

  readonly helloDisable = (token: string): Promise<ApiResult<unknown>> =>
    this.#send("DELETE", "/hello", token, undefined, s.anyData);
}
