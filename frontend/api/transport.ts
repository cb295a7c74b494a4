// One request, one result: builds the request, reads the answer and turns every outcome into a
// value. Nothing here throws to the caller and nothing is retried.
import * as z from "zod/mini";
import type { HttpFacility, HttpMethod, HttpRequest } from "./http";
import { integer, textOfLength } from "./schemas";
import { readJson } from "./json";

export interface ApiFailure {
  readonly ok: false;
  /** The HTTP status, or 0 where no usable answer exists. */
  readonly status: number;
  readonly code: string;
  readonly ticket?: string;
  readonly methods?: readonly string[];
  readonly attemptsLeft?: number;
}

export type ApiResult<T> = { readonly ok: true; readonly data: T } | ApiFailure;

export const networkFailure: ApiFailure = Object.freeze({ ok: false, status: 0, code: "network" });
export const badResponse: ApiFailure = Object.freeze({ ok: false, status: 0, code: "bad_response" });
export const badRequest: ApiFailure = Object.freeze({ ok: false, status: 0, code: "bad_request" });

const errorEnvelope = z.object({
  ok: z.literal(false),
  error: z.object({
    code: z.string(),
    ticket: z.optional(z.string()),
    methods: z.optional(z.array(z.string())),
    attemptsLeft: z.optional(integer),
  }),
});

// The authenticator endpoints bound the code and carry no attempt counter.
const helloErrorEnvelope = z.object({
  ok: z.literal(false),
  error: z.object({
    code: textOfLength(0, 64),
    ticket: z.optional(z.string()),
    methods: z.optional(z.array(z.string())),
  }),
});

export type EnvelopeFlavour = "api" | "hello";

export interface Operation<T> {
  readonly method: HttpMethod;
  readonly path: string;
  readonly token?: string;
  /** Sent as JSON text; undefined sends no body. */
  readonly body?: unknown;
  readonly schema: z.ZodMiniType<T>;
}

export interface Transport {
  readonly origin: string;
  readonly http: HttpFacility;
  readonly flavour: EnvelopeFlavour;
}

const noValue: unique symbol = Symbol("no value");

// A header value with a control character or a space could end the header early.
const headerSafe = /^[\x21-\x7e]+$/;

function buildRequest(op: Operation<unknown>): HttpRequest | undefined {
  const headers: Record<string, string> = {};
  if (op.token !== undefined) {
    if (!headerSafe.test(op.token)) return undefined;
    headers["authorization"] = `Bearer ${op.token}`;
  }
  let body: string | undefined;
  if (op.body !== undefined) {
    if (op.method === "GET") return undefined;
    try {
      body = JSON.stringify(op.body);
    } catch {
      return undefined;
    }
    if (typeof body !== "string") return undefined;
    headers["content-type"] = "application/json";
  }
  const base = { method: op.method, headers, credentials: "omit", cache: "no-store", redirect: "manual" } as const;
  return body === undefined ? base : { ...base, body };
}

function parseJson(text: string): unknown {
  const value = text === "" ? undefined : readJson(text);
  return value === undefined ? noValue : value;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function failureFromEnvelope(status: number, value: unknown, flavour: EnvelopeFlavour): ApiFailure {
  const parsed = (flavour === "hello" ? helloErrorEnvelope : errorEnvelope).safeParse(value);
  if (!parsed.success) return { ok: false, status, code: "error" };
  const error: { code: string; ticket?: string; methods?: string[]; attemptsLeft?: number } = parsed.data.error;
  return {
    ok: false,
    status,
    code: error.code,
    ...(error.ticket !== undefined && error.ticket !== "" ? { ticket: error.ticket } : {}),
    ...(error.methods !== undefined ? { methods: error.methods } : {}),
    ...(error.attemptsLeft !== undefined ? { attemptsLeft: error.attemptsLeft } : {}),
  };
}

/** Reads one answer: the envelope rules shared by every operation of both clients. */
export function readAnswer<T>(
  status: number,
  text: string,
  schema: z.ZodMiniType<T>,
  flavour: EnvelopeFlavour,
): ApiResult<T> {
  const value = parseJson(text);
  if (status >= 200 && status <= 299 && isObject(value) && value["ok"] === true && Object.hasOwn(value, "data")) {
    const data = schema.safeParse(value["data"]);
    return data.success ? { ok: true, data: data.data } : badResponse;
  }
  return failureFromEnvelope(status, value, flavour);
}

export async function send<T>(transport: Transport, op: Operation<T>): Promise<ApiResult<T>> {
  const request = buildRequest(op);
  if (request === undefined) return badRequest;
  let status: number;
  let text: string;
  try {
    const answer = await transport.http(transport.origin + op.path, request);
    status = answer.status;
    // A redirect is never followed, whichever facility reported it.
    if (!Number.isInteger(status) || status < 100 || status > 599 || (status >= 300 && status <= 399)) {
      return networkFailure;
    }
    text = await answer.text();
    if (typeof text !== "string") return networkFailure;
  } catch {
    return networkFailure;
  }
  return readAnswer(status, text, op.schema, transport.flavour);
}
