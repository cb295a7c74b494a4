// The page's side of the host bridge: the host commands, the host events and the host's HTTP
// client. Everything in the page that reaches the host goes through the typed `Host` here. Every request is one message to window.webkit.messageHandlers.nuvrel and gets one
// answer, {ok: true, value} or {ok: false, error}; nothing here throws except the HTTP facility,
// whose contract is to reject a request that does not complete.
import * as z from "zod/mini";
import { HttpFailure, type HttpAnswer, type HttpRequest } from "../api/http";
import { readJson } from "../api/json";
import type { Argon2Params } from "../crypto/argon2";
import { base64ToBytes, bytesToBase64 } from "../crypto/base64";
import { hostCommands as commandTable, type HostCommandArguments } from "../host-commands";

export type HostResult<T> = { readonly ok: true; readonly value: T } | { readonly ok: false; readonly error: string };

/** The message channel to the host: posts one JSON text, resolves with the answer's JSON text. */
export interface HostPort {
  postMessage(message: string): Promise<unknown>;
}

export type HostEventName = "nuvrel://lock" | "nuvrel://shortcut";

/** Payloads as handlers receive them. A lock event carries its reason; the reason is informative. */
export interface HostEventPayloads {
  "nuvrel://lock": string | null;
  "nuvrel://shortcut": null;
}

export type HostEventHandler<E extends HostEventName> = (payload: HostEventPayloads[E]) => void;

type EventReceiver = (name: unknown, payload: unknown) => void;

/** The globals the bridge uses: the message handler WebKit installs, and our event receiver. */
export interface HostScope {
  webkit?: unknown;
  __nuvrelHostEvent?: EventReceiver;
}

export type StoreKey = "session" | "pin" | "hello";

export interface TrayLabels {
  readonly open: string;
  readonly lock: string;
  readonly quit: string;
}

export interface UpdateOffer {
  readonly version: string;
  readonly notes: string | null;
}

export interface HostHttpAnswer extends HttpAnswer {
  /** Header names in lower case; repeated headers joined with ", ". */
  readonly headers: Readonly<Record<string, string>>;
}

export type LegalPage = "terms" | "privacy";

/**
 * A long text given as the insides of a JSON string (escaped, without the quotes), in parts made
 * once each: sent as it is, so the page never escapes a whole offline copy in one piece.
 */
export interface EscapedText {
  readonly escaped: readonly string[];
}

/** What `EscapedText` holds for `text`. */
export function escapedPart(text: string): string {
  return JSON.stringify(text).slice(1, -1);
}

export interface Host {
  storeGet(key: StoreKey): Promise<HostResult<string | null>>;
  storeSet(key: StoreKey, value: string): Promise<HostResult<null>>;
  storeDelete(key: StoreKey): Promise<HostResult<null>>;
  cacheRead(): Promise<HostResult<string | null>>;
  cacheWrite(value: string | EscapedText): Promise<HostResult<null>>;
  cacheDelete(): Promise<HostResult<null>>;
  clipboardCopy(text: string): Promise<HostResult<null>>;
  openSettingsPage(): Promise<HostResult<null>>;
  /** The service's terms or privacy policy in the person's browser; the host holds the addresses. */
  openLegalPage(page: LegalPage): Promise<HostResult<null>>;
  trayLabels(labels: TrayLabels): Promise<HostResult<null>>;
  /** The global shortcut's trigger as the desktop reported it, or null when this desktop gives the program none. */
  shortcutTrigger(): Promise<HostResult<string | null>>;
  helloAvailable(): Promise<HostResult<boolean>>;
  helloCreate(): Promise<HostResult<boolean>>;
  /** The signature, or null when none was made. */
  helloSign(challenge: Uint8Array): Promise<HostResult<Uint8Array | null>>;
  updateCheck(): Promise<HostResult<UpdateOffer | null>>;
  /** False when there is no update; on success the program restarts and no answer comes. */
  updateInstall(): Promise<HostResult<boolean>>;
  /** Argon2id v1.3 in the host's own code, on its workers: the 32-byte tag. */
  kdfArgon2id(password: Uint8Array, salt: Uint8Array, params: Argon2Params): Promise<HostResult<Uint8Array>>;
  /**
   * Shows the system's save dialog with `name` filled in and writes `bytes` where the person
   * chooses, readable by them only: the path written, or null when they cancel.
   */
  fileSave(name: string, bytes: Uint8Array): Promise<HostResult<string | null>>;
  /** Subscribes to a host event; returns the function that unsubscribes. */
  listen<E extends HostEventName>(event: E, handler: HostEventHandler<E>): () => void;
  /**
   * The HTTP facility of the API client over the host's HTTP client (which reaches the service
   * origin only). Rejects with HttpFailure when the request does not complete, a redirect
   * included; an aborted signal cancels the request.
   */
  http(url: string, request: HttpRequest, signal?: AbortSignal): Promise<HostHttpAnswer>;
}

type HostCommandMethod = Exclude<keyof Host, "listen" | "http">;

/** Every command the page may send, by the method of `Host` that sends it: the table the host registers from. */
export const hostCommands: typeof commandTable & Readonly<Record<HostCommandMethod, string>> = commandTable;

export type HostCommandName = (typeof hostCommands)[HostCommandMethod];

export const lockEvent = "nuvrel://lock";

const envelope = z.discriminatedUnion("ok", [
  z.object({ ok: z.literal(true), value: z.unknown() }),
  z.object({ ok: z.literal(false), error: z.string() }),
]);

const nothing = z.null();
const textOrNull = z.nullable(z.string());
// A stored entry that is not text reads as absent, like one that fails its own checks.
const storedText = z.pipe(
  z.unknown(),
  z.transform((value) => (typeof value === "string" ? value : null)),
);
const byteList = z.array(z.int().check(z.minimum(0), z.maximum(255)));
const updateOffer = z.strictObject({ version: z.string(), notes: z.nullable(z.string()) });
const httpAnswer = z.strictObject({
  status: z.int().check(z.minimum(100), z.maximum(599)),
  headers: z.record(z.string(), z.string()),
  body: z.string(),
});

const malformedAnswer = "malformed host answer";

function failure(error: string): { readonly ok: false; readonly error: string } {
  return { ok: false, error };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

/** The bridge's message handler, when this page runs inside the host. */
export function hostPort(scope: HostScope = globalThis as HostScope): HostPort | undefined {
  const webkit = scope.webkit;
  if (!isRecord(webkit) || !isRecord(webkit["messageHandlers"])) return undefined;
  const handler = webkit["messageHandlers"]["nuvrel"];
  if (!isRecord(handler) || typeof handler["postMessage"] !== "function") return undefined;
  return handler as unknown as HostPort;
}

export function isHost(scope: HostScope = globalThis as HostScope): boolean {
  return hostPort(scope) !== undefined;
}

function readPayload<E extends HostEventName>(event: E, text: unknown): HostEventPayloads[E] | undefined {
  const value = readJson(text);
  if (value === undefined) return undefined;
  // The lock reason is informative only: an unexpected one still locks.
  const payload = event === "nuvrel://lock" ? (typeof value === "string" ? value : null) : null;
  return payload as HostEventPayloads[E];
}

export function createHost(port: HostPort | undefined, scope: HostScope = globalThis as HostScope): Host {
  const handlers = new Map<HostEventName, Set<(payload: unknown) => void>>();
  let nextRequestId = 1;

  const post = (message: unknown): Promise<HostResult<unknown>> => postText(() => JSON.stringify(message));

  async function postText(text: () => string): Promise<HostResult<unknown>> {
    if (port === undefined) return failure("not running inside the host");
    let answer: unknown;
    try {
      answer = await port.postMessage(text());
    } catch (error) {
      return failure(error instanceof Error ? error.message : String(error));
    }
    const checked = envelope.safeParse(readJson(answer));
    if (!checked.success) return failure(malformedAnswer);
    return checked.data.ok ? { ok: true, value: checked.data.value } : failure(checked.data.error);
  }

  async function command<N extends HostCommandName, T>(
    name: N,
    args: HostCommandArguments[N],
    schema: z.ZodMiniType<T>,
  ): Promise<HostResult<T>> {
    const answer = await post({ kind: "command", name, args });
    if (!answer.ok) return answer;
    const value = schema.safeParse(answer.value);
    return value.success ? { ok: true, value: value.data } : failure(malformedAnswer);
  }

  function receive(name: unknown, text: unknown): void {
    if (name !== "nuvrel://lock" && name !== "nuvrel://shortcut") return;
    const payload = readPayload(name, text);
    if (payload === undefined) return;
    for (const handler of [...(handlers.get(name) ?? [])]) {
      try {
        handler(payload);
      } catch {
        // One failing listener must not keep the others, the lock among them, from running.
      }
    }
  }

  async function http(url: string, request: HttpRequest, signal?: AbortSignal): Promise<HostHttpAnswer> {
    if (signal?.aborted === true) throw new HttpFailure("cancelled");
    const id = String(nextRequestId++);
    const cancel = (): void => void post({ kind: "http_cancel", id });
    signal?.addEventListener("abort", cancel, { once: true });
    let answer: HostResult<unknown>;
    try {
      answer = await post({
        kind: "http",
        id,
        request: { method: request.method, url, headers: request.headers, body: request.body ?? null },
      });
    } finally {
      signal?.removeEventListener("abort", cancel);
    }
    if (!answer.ok) throw new HttpFailure(answer.error);
    const parsed = httpAnswer.safeParse(answer.value);
    if (!parsed.success) throw new HttpFailure(malformedAnswer);
    const { status, headers, body } = parsed.data;
    return { status, headers, text: () => Promise.resolve(body) };
  }

  return {
    storeGet: (key) => command(hostCommands.storeGet, { key }, storedText),
    storeSet: (key, value) => command(hostCommands.storeSet, { key, value }, nothing),
    storeDelete: (key) => command(hostCommands.storeDelete, { key }, nothing),
    cacheRead: () => command(hostCommands.cacheRead, {}, textOrNull),
    cacheWrite: async (value) => {
      if (typeof value === "string") return command(hostCommands.cacheWrite, { value }, nothing);
      // The message `command` would make, with the escaped parts put in as they are.
      const name = JSON.stringify(hostCommands.cacheWrite);
      const answer = await postText(
        () => `{"kind":"command","name":${name},"args":{"value":"${value.escaped.join("")}"}}`,
      );
      if (!answer.ok) return answer;
      return nothing.safeParse(answer.value).success ? { ok: true, value: null } : failure(malformedAnswer);
    },
    cacheDelete: () => command(hostCommands.cacheDelete, {}, nothing),
    clipboardCopy: (text) => command(hostCommands.clipboardCopy, { text }, nothing),
    openSettingsPage: () => command(hostCommands.openSettingsPage, {}, nothing),
    openLegalPage: (page) => command(hostCommands.openLegalPage, { page }, nothing),
    trayLabels: ({ open, lock, quit }) => command(hostCommands.trayLabels, { open, lock, quit }, nothing),
    shortcutTrigger: () => command(hostCommands.shortcutTrigger, {}, textOrNull),
    helloAvailable: () => command(hostCommands.helloAvailable, {}, z.boolean()),
    helloCreate: () => command(hostCommands.helloCreate, {}, z.boolean()),
    helloSign: async (challenge) => {
      const answer = await command(hostCommands.helloSign, { challenge: Array.from(challenge) }, z.nullable(byteList));
      if (!answer.ok) return answer;
      return { ok: true, value: answer.value === null ? null : Uint8Array.from(answer.value) };
    },
    updateCheck: () => command(hostCommands.updateCheck, {}, z.nullable(updateOffer)),
    updateInstall: () => command(hostCommands.updateInstall, {}, z.boolean()),
    kdfArgon2id: async (password, salt, { memoryKib, iterations, parallelism }) => {
      const args = {
        password: bytesToBase64(password),
        salt: bytesToBase64(salt),
        params: { memoryKib, iterations, parallelism },
      };
      const answer = await command(hostCommands.kdfArgon2id, args, z.string());
      if (!answer.ok) return answer;
      try {
        return { ok: true, value: base64ToBytes(answer.value) };
      } catch {
        return failure(malformedAnswer);
      }
    },
    fileSave: async (name, bytes) => {
      const answer = await command(hostCommands.fileSave, { name, data: bytesToBase64(bytes) }, z.string());
      if (!answer.ok) return answer;
      return { ok: true, value: answer.value === "cancelled" ? null : answer.value };
    },
    listen: (event, handler) => {
      // Installed on first use; the host calls it with the event's name and its JSON text.
      if (scope.__nuvrelHostEvent !== receive) scope.__nuvrelHostEvent = receive;
      const set = handlers.get(event) ?? new Set();
      handlers.set(event, set);
      // A wrapper of its own, so that each subscription is removed by its own function.
      const entry = (payload: unknown): void => {
        (handler as (payload: unknown) => void)(payload);
      };
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
    http,
  };
}

let shared: Host | undefined;

/** The host of this page (answering every command with an error outside the host). */
export function host(): Host {
  shared ??= createHost(hostPort());
  return shared;
}

/** The host of this page, or null when the page runs outside it. */
export function pageHost(): Host | null {
  return isHost() ? host() : null;
}

/** Locks the session on every lock event of the host (screen lock, sleep, tray, quit, update). */
export function lockOnHostEvent(events: Pick<Host, "listen">, session: { lock(): unknown }): () => void {
  return events.listen(lockEvent, () => {
    session.lock();
  });
}
