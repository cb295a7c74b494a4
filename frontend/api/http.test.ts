import { createServer, type IncomingMessage } from "node:http";
import type { AddressInfo } from "node:net";
import { describe, expect, it } from "vitest";
import { ApiClient } from "./client";
import { browserHttp } from "./http";
import { origin, token } from "../test-support/api-fixtures";

type Seen = { input: string; init: RequestInit };

function fakeFetch(answer: () => Response) {
  const seen: Seen[] = [];
  const fetchFn = async (input: string, init: RequestInit) => {
    seen.push({ input, init });
    return answer();
  };
  return { fetchFn, seen };
}

const envelope = (data: unknown) => JSON.stringify({ ok: true, data });

describe("browser facility", () => {
  it("sends without credentials, cache, redirects or referrer", async () => {
    const { fetchFn, seen } = fakeFetch(() => new Response(envelope({ logins: true, cards: true })));
    const api = new ApiClient(origin, browserHttp(fetchFn));
    expect(await api.setAutoSave(token, { logins: true })).toStrictEqual({
      ok: true,
      data: { logins: true, cards: true },
    });
    expect(seen).toStrictEqual([
      {
        input: `${origin}/api/account/auto-save`,
        init: {
          method: "POST",
          headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
          body: '{"logins":true}',
          credentials: "omit",
          cache: "no-store",
          redirect: "manual",
          referrerPolicy: "no-referrer",
        },
      },
    ]);
  });

  it("sends no body without one", async () => {
    const { fetchFn, seen } = fakeFetch(() => new Response(envelope(null)));
    await new ApiClient(origin, browserHttp(fetchFn)).pinDisable(token);
    expect(seen[0]?.init.body).toBeNull();
  });

  // An opaque redirect cannot be built outside a browser; its shape is what matters here.
  const opaqueRedirect = () => ({ type: "opaqueredirect", status: 0, text: async () => "" }) as unknown as Response;

  const failures: [string, () => Response][] = [
    ["an opaque redirect", opaqueRedirect],
    [
      "a 3xx answer handed back by another fetch",
      () => new Response(envelope(null), { status: 307, headers: { location: "/x" } }),
    ],
    [
      "a failed connection",
      () => {
        throw new TypeError("Failed to fetch");
      },
    ],
  ];

  it.each(failures)("%s is a network failure", async (_name, answer) => {
    const { fetchFn } = fakeFetch(answer);
    expect(await new ApiClient(origin, browserHttp(fetchFn)).items(token)).toStrictEqual({
      ok: false,
      status: 0,
      code: "network",
    });
  });

  it("hands error answers through with their status", async () => {
    const { fetchFn } = fakeFetch(() => new Response("<h1>bad gateway</h1>", { status: 502 }));
    expect(await new ApiClient(origin, browserHttp(fetchFn)).items(token)).toStrictEqual({
      ok: false,
      status: 502,
      code: "error",
    });
  });
});

describe("browser facility over the platform's fetch", () => {
  it("reads answers and refuses to follow a redirect", async () => {
    const seen: IncomingMessage[] = [];
    const server = createServer((request, response) => {
      seen.push(request);
      if (request.url === "/api/vault/items") {
        response.writeHead(302, { location: "/api/vault/folders" }).end();
      } else {
        response.writeHead(200, { "content-type": "application/json" }).end(envelope({ folders: null }));
      }
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    try {
      const local = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
      const api = new ApiClient(local, browserHttp());
      expect(await api.folders(token)).toStrictEqual({ ok: true, data: { folders: null } });
      expect(await api.items(token)).toStrictEqual({ ok: false, status: 0, code: "network" });
      expect(seen.map((r) => r.url)).toStrictEqual(["/api/vault/folders", "/api/vault/items"]);
      expect(seen[0]?.headers["authorization"]).toBe(`Bearer ${token}`);
      expect(seen[0]?.headers["cookie"]).toBeUndefined();
    } finally {
      await new Promise((resolve) => server.close(resolve));
    }
  });
});
