// The HTTP facility the clients send through. In the desktop program it is the host's HTTP
// client (the only one allowed to reach the service); in a plain browser it is `fetch`.

export type HttpMethod = "GET" | "POST" | "PUT" | "DELETE";

export interface HttpRequest {
  readonly method: HttpMethod;
  readonly headers: Readonly<Record<string, string>>;
  /** JSON text; absent when the operation sends no body. */
  readonly body?: string;
  readonly credentials: "omit";
  readonly cache: "no-store";
  readonly redirect: "manual";
}

export interface HttpAnswer {
  readonly status: number;
  /** Reads the whole body; rejects when the body cannot be received. */
  text(): Promise<string>;
}

/**
 * Sends one request. Rejects (or throws) when the request does not complete: no connection, a
 * name or TLS failure, a redirect, a cancellation.
 */
export type HttpFacility = (url: string, request: HttpRequest) => Promise<HttpAnswer>;

export class HttpFailure extends Error {
  constructor(reason: string) {
    super(reason);
    this.name = "HttpFailure";
  }
}

type Fetch = (input: string, init: RequestInit) => Promise<Response>;

/** The facility over the browser's own `fetch`, for the interface loaded outside the host. */
export function browserHttp(fetchFn: Fetch = (input, init) => globalThis.fetch(input, init)): HttpFacility {
  return async (url, request) => {
    const response = await fetchFn(url, {
      method: request.method,
      headers: request.headers,
      body: request.body ?? null,
      credentials: request.credentials,
      cache: request.cache,
      redirect: request.redirect,
      // Keeps the page's address out of the request as well.
      referrerPolicy: "no-referrer",
    });
    // With "manual", a browser reports a redirect as an opaque answer of status 0; other fetch
    // implementations hand back the 3xx answer itself. Neither is followed.
    if (response.type === "opaqueredirect" || (response.status >= 300 && response.status < 400)) {
      throw new HttpFailure("redirect refused");
    }
    return { status: response.status, text: () => response.text() };
  };
}
