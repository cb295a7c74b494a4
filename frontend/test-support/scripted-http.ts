// A scripted HTTP facility for tests: answers come from a table, every request is recorded.
import type { HttpAnswer, HttpFacility, HttpRequest } from "../api/http";

export type ScriptedAnswer =
  | { readonly status: number; readonly text: string }
  /** The request does not complete (no connection, redirect refused, ...). */
  | { readonly fail: true }
  /** The answer arrives but its body cannot be read to the end. */
  | { readonly status: number; readonly bodyFails: true };

export interface RecordedRequest {
  readonly url: string;
  readonly request: HttpRequest;
}

export interface ScriptedHttp {
  readonly http: HttpFacility;
  readonly requests: RecordedRequest[];
}

/** Answers each request with the next entry; the last entry repeats once the table runs out. */
export function scriptedHttp(...answers: ScriptedAnswer[]): ScriptedHttp {
  const requests: RecordedRequest[] = [];
  let next = 0;
  const http: HttpFacility = async (url, request) => {
    requests.push({ url, request });
    const answer = answers[Math.min(next, answers.length - 1)];
    next += 1;
    if (answer === undefined) throw new Error("no scripted answer");
    if ("fail" in answer) throw new TypeError("request failed");
    const result: HttpAnswer =
      "bodyFails" in answer
        ? { status: answer.status, text: () => Promise.reject(new TypeError("body cut off")) }
        : { status: answer.status, text: () => Promise.resolve(answer.text) };
    return result;
  };
  return { http, requests };
}

export const json = (status: number, value: unknown): ScriptedAnswer => ({ status, text: JSON.stringify(value) });
export const success = (data: unknown, status = 200): ScriptedAnswer => json(status, { ok: true, data });
export const failure = (status: number, error: Record<string, unknown>): ScriptedAnswer =>
  json(status, { ok: false, error });
