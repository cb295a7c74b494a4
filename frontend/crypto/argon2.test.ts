import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type * as Argon2Module from "./argon2";
import { encodeUtf8 } from "./bytes";
import { minKdfParams } from "./kdf";
import { toHex } from "../test-support/crypto-fixtures";

// Each test gets the module as a page gets it at start: no host route, nothing compiled.
let argon2: typeof Argon2Module;
beforeEach(async () => {
  vi.resetModules();
  argon2 = await import("./argon2");
});
afterEach(() => {
  vi.restoreAllMocks();
});

const password = encodeUtf8("correct horse battery staple");
const salt = encodeUtf8("nuvrel-kat-salt1");
const params = { ...minKdfParams };
// printf '%s' 'correct horse battery staple' | argon2 nuvrel-kat-salt1 -id -t 2 -k 19456 -p 1 -l 32 -r
const referenceTag = "69f14ab414a01b44e763ed0893a7f34858c2379c75f2e44a665dcecef2529913";

type HostAnswer = Awaited<ReturnType<Argon2Module.HostArgon2>>;

// Compiling the WebAssembly build takes seconds on a busy machine.
describe("the host route", { timeout: 60_000 }, () => {
  const tag = new Uint8Array(32).fill(7);
  it.each<[string, HostAnswer, Argon2Module.Argon2Result, "host" | "wasm", boolean]>([
    ["the host's tag", { ok: true, value: tag }, { ok: true, tag }, "host", false],
    [
      "the host's refusal, without a second opinion",
      { ok: false, error: 'KDF parameter "memoryKib" is out of range, got 1' },
      { ok: false, reason: 'KDF parameter "memoryKib" is out of range, got 1' },
      "host",
      false,
    ],
    [
      "a failure for a tag of the wrong size",
      { ok: true, value: tag.subarray(1) },
      { ok: false, reason: "malformed host answer" },
      "host",
      false,
    ],
  ])("answers %s and leaves the WebAssembly build alone", async (_name, answer, expected, route, compiled) => {
    const host = vi.fn<Argon2Module.HostArgon2>().mockResolvedValue(answer);
    argon2.deriveThroughHost(host);
    await argon2.prepareArgon2();
    expect(await argon2.argon2id(password, salt, params)).toEqual(expected);
    expect(host).toHaveBeenCalledWith(password, salt, params);
    expect([argon2.argon2Route(), argon2._argon2Memory() !== null]).toEqual([route, compiled]);
  });

  it("falls back to the WebAssembly build for good when the host does not know the command", async () => {
    const host = vi
      .fn<Argon2Module.HostArgon2>()
      .mockResolvedValue({ ok: false, error: 'unknown command "kdf_argon2id"' });
    argon2.deriveThroughHost(host);
    expect(argon2._argon2Memory()).toBeNull();
    for (let i = 0; i < 2; i++) {
      const result = await argon2.argon2id(password, salt, params);
      expect(result.ok && toHex(result.tag)).toBe(referenceTag);
    }
    expect(host).toHaveBeenCalledOnce();
    expect(argon2.argon2Route()).toBe("wasm");
  });
});

describe("the WebAssembly build's self-test", { timeout: 60_000 }, () => {
  it("refuses every derivation when the build's exports do not compute the reference tag", async () => {
    // A later library release that moved its exports would call argon2_hash with the wrong arguments:
    // here the version argument, so the tag differs without any error from the library.
    const real = WebAssembly.instantiate.bind(WebAssembly) as (
      module: WebAssembly.Module,
      imports: WebAssembly.Imports,
    ) => Promise<WebAssembly.Instance>;
    vi.spyOn(WebAssembly, "instantiate").mockImplementation((async (
      module: WebAssembly.Module,
      imports: WebAssembly.Imports,
    ) => {
      const instance = await real(module, imports);
      const exports = instance.exports as Record<string, (...args: number[]) => number>;
      const hash = exports["e"];
      if (hash === undefined) throw new Error("the build has no argon2_hash export");
      return { exports: { ...exports, e: (...args: number[]) => hash(...args.slice(0, 12), 0x10) } };
    }) as unknown as typeof WebAssembly.instantiate);
    const refused = {
      ok: false,
      reason: "self-test failed: the WebAssembly build does not give the reference tag",
    };
    await argon2.prepareArgon2();
    expect(await argon2.argon2id(password, salt, params)).toEqual(refused);
    expect(await argon2.argon2id(password, salt, params)).toEqual(refused);
    expect(argon2._argon2Memory()).toBeNull();
  });

  it("passes on the pinned build, and the build is compiled on first use only", async () => {
    expect(argon2._argon2Memory()).toBeNull();
    await argon2.prepareArgon2();
    expect(argon2._argon2Memory()).not.toBeNull();
    const result = await argon2.argon2id(password, salt, params);
    expect(result.ok && toHex(result.tag)).toBe(referenceTag);
  });
});
