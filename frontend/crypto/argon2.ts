import { argon2WasmBytes } from "./argon2-wasm";

// Exports of the reference library's Emscripten build (names are minified in the binary).
interface Argon2Exports {
  c: WebAssembly.Memory;
  d: () => void; // static constructors
  e: (
    tCost: number,
    mCost: number,
    parallelism: number,
    pwd: number,
    pwdLen: number,
    salt: number,
    saltLen: number,
    hash: number,
    hashLen: number,
    encoded: number,
    encodedLen: number,
    type: number,
    version: number,
  ) => number; // argon2_hash
  f: (size: number) => number; // malloc
}

const ARGON2_ID = 2;
const ARGON2_VERSION_13 = 0x13;
const PAGE = 65536;
// Memory cannot shrink; an instance that grew past this is wiped and dropped rather than kept.
const KEEP_INSTANCE_BYTES = 256 * 1024 * 1024;

interface Instance {
  exports: Argon2Exports;
  /** Linear memory as it was after start-up: everything past `clean.length` was zero. */
  clean: Uint8Array;
}

export interface Argon2Params {
  memoryKib: number;
  iterations: number;
  parallelism: number;
}

export type Argon2Result = { ok: true; tag: Uint8Array } | { ok: false; reason: string };

/** Argon2id in the host: the raw 32-byte tag, or the host's error text. */
export type HostArgon2 = (
  password: Uint8Array,
  salt: Uint8Array,
  params: Argon2Params,
) => Promise<{ readonly ok: true; readonly value: Uint8Array } | { readonly ok: false; readonly error: string }>;

// What a host without the command answers; the WebAssembly build stands in from then on.
const HOST_LACKS_COMMAND = 'unknown command "kdf_argon2id"';

// The warm-up derivation doubles as a self-test of how the library's exports are called: the tag below
// was made by the reference library itself (Debian's `argon2`):
//   printf '%s' 'nuvrel warm-up' | argon2 nuvrel-warmup-16 -id -t 1 -k 1024 -p 1 -l 32 -r
const SELF_TEST = {
  password: "nuvrel warm-up",
  salt: "nuvrel-warmup-16",
  params: { memoryKib: 1024, iterations: 1, parallelism: 1 },
  tag: "35515a772184e9ee3c2827f4faa115ffd9d3a7a26a081e035de16c8738316d5d",
} as const;
const SELF_TEST_FAILED = "self-test failed: the WebAssembly build does not give the reference tag";

let hostRoute: HostArgon2 | null = null;
let hostLacksCommand = false;
let selfTestFailed = false;
let compiled: Promise<WebAssembly.Module> | null = null;
let simdBuild: boolean | null = null;
let current: Instance | null = null;
let pending: Promise<Instance> | null = null;

function compile(): Promise<WebAssembly.Module> {
  compiled ??= Promise.resolve()
    .then(() => {
      const { bytes, simd } = argon2WasmBytes();
      simdBuild = simd;
      return WebAssembly.compile(bytes);
    })
    .catch((error: unknown) => {
      compiled = null;
      throw error;
    });
  return compiled;
}

async function instantiate(): Promise<Instance> {
  const module = await compile();
  let memory: WebAssembly.Memory | null = null;
  // The imports run only during calls, after the memory is known.
  const linear = (): WebAssembly.Memory => {
    if (memory === null) throw new Error("Argon2id module called before start-up");
    return memory;
  };
  const heap = (): Uint8Array => new Uint8Array(linear().buffer);
  const imports = {
    a: {
      // emscripten_memcpy_big
      a: (dest: number, src: number, count: number): void => {
        heap().copyWithin(dest, src, src + count);
      },
      // emscripten_resize_heap: grow to the requested size, 0 tells malloc it failed.
      b: (requested: number): number => {
        const needed = Math.ceil(((requested >>> 0) - linear().buffer.byteLength) / PAGE);
        if (needed <= 0) return 1;
        try {
          linear().grow(needed);
          return 1;
        } catch {
          return 0;
        }
      },
    },
  };
  const instance = await WebAssembly.instantiate(module, imports);
  const exports = instance.exports as unknown as Argon2Exports;
  memory = exports.c;
  exports.d();
  const bytes = heap();
  let end = bytes.length;
  while (end > 0 && bytes[end - 1] === 0) end--;
  return { exports, clean: bytes.slice(0, end) };
}

/** Puts linear memory back to its start-up state: library blocks, stack, our password copy all become zero. */
function wipe(instance: Instance): void {
  const bytes = new Uint8Array(instance.exports.c.buffer);
  bytes.set(instance.clean);
  bytes.fill(0, instance.clean.length);
}

/** The reference library's type numbers (0 Argon2d, 2 Argon2id) and versions (0x10, 0x13). */
export interface Argon2Variant {
  readonly type: 0 | 2;
  readonly version: 0x10 | 0x13;
}
const ID_13: Argon2Variant = { type: ARGON2_ID, version: ARGON2_VERSION_13 };

function run(
  instance: Instance,
  password: Uint8Array,
  salt: Uint8Array,
  params: Argon2Params,
  variant: Argon2Variant,
): Argon2Result {
  const { exports } = instance;
  const pwd = exports.f(Math.max(password.length, 1));
  const saltPtr = exports.f(Math.max(salt.length, 1));
  const out = exports.f(32);
  if (pwd === 0 || saltPtr === 0 || out === 0) return { ok: false, reason: "out of memory" };
  const heap = new Uint8Array(exports.c.buffer);
  heap.set(password, pwd);
  heap.set(salt, saltPtr);
  // Raw output only: no encoded string is asked for, so the library keeps no text form of the result.
  const rc = exports.e(
    params.iterations,
    params.memoryKib,
    params.parallelism,
    pwd,
    password.length,
    saltPtr,
    salt.length,
    out,
    32,
    0,
    0,
    variant.type,
    variant.version,
  );
  if (rc !== 0) return { ok: false, reason: `argon2 error ${String(rc)}` };
  // The memory may have grown during the call: take a fresh view.
  return { ok: true, tag: new Uint8Array(exports.c.buffer).slice(out, out + 32) };
}

function derive(
  instance: Instance,
  password: Uint8Array,
  salt: Uint8Array,
  params: Argon2Params,
  variant: Argon2Variant = ID_13,
): Argon2Result {
  let result: Argon2Result | null = null;
  try {
    result = run(instance, password, salt, params, variant);
    return result;
  } finally {
    wipe(instance);
    // A trap may leave the module's stack pointer behind, and huge memories are not worth keeping.
    if (result === null || instance.exports.c.buffer.byteLength > KEEP_INSTANCE_BYTES) current = null;
  }
}

function toHex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

/** The warm-up: lets the engine reach its optimising tier and proves the exports compute Argon2id v1.3. */
function selfTest(instance: Instance): boolean {
  const encode = (text: string): Uint8Array => new TextEncoder().encode(text);
  const result = derive(instance, encode(SELF_TEST.password), encode(SELF_TEST.salt), SELF_TEST.params);
  return result.ok && toHex(result.tag) === SELF_TEST.tag;
}

function ready(): Promise<Instance> {
  if (current !== null) return Promise.resolve(current);
  pending ??= instantiate()
    .then((instance) => {
      if (!selfTest(instance)) {
        selfTestFailed = true;
        throw new Error(SELF_TEST_FAILED);
      }
      current = instance;
      return instance;
    })
    .finally(() => {
      pending = null;
    });
  return pending;
}

/**
 * Derives through the host from now on (null: the WebAssembly build only). The host's own code is several
 * times faster and its memory goes back to the system after each derivation; a host that does not know the
 * command is remembered, and the WebAssembly build answers instead.
 */
export function deriveThroughHost(route: HostArgon2 | null): void {
  hostRoute = route;
  hostLacksCommand = false;
}

/** Where the next derivation runs: the host, or the WebAssembly build in this page. */
export function argon2Route(): "host" | "wasm" {
  return hostRoute !== null && !hostLacksCommand ? "host" : "wasm";
}

/**
 * Compiles and instantiates the WebAssembly build and runs its self-test, so that its first use pays for none
 * of it. Does nothing while the host derives. Safe to call more than once; failures surface at the first
 * derivation.
 */
export async function prepareArgon2(): Promise<void> {
  if (argon2Route() === "host") return;
  try {
    await ready();
  } catch {
    current = null;
  }
}

/** Lets the page paint (the status line) before the thread is busy for a while. */
export function yieldFrame(): Promise<void> {
  return new Promise((resolve) => {
    const later = (): void => void setTimeout(resolve, 0);
    if (typeof requestAnimationFrame === "function") {
      // rAF runs before the paint; the timeout after it runs once the frame is out. A hidden page gets no
      // frames, so a plain timeout stands in.
      const fallback = setTimeout(resolve, 100);
      requestAnimationFrame(() => {
        clearTimeout(fallback);
        later();
      });
    } else {
      later();
    }
  });
}

async function throughHost(
  route: HostArgon2,
  password: Uint8Array,
  salt: Uint8Array,
  params: Argon2Params,
): Promise<Argon2Result | null> {
  const answer = await route(password, salt, params);
  if (answer.ok) {
    return answer.value.length === 32
      ? { ok: true, tag: answer.value }
      : { ok: false, reason: "malformed host answer" };
  }
  if (answer.error !== HOST_LACKS_COMMAND) return { ok: false, reason: answer.error };
  hostLacksCommand = true;
  return null;
}

function unavailable(): Argon2Result {
  return { ok: false, reason: selfTestFailed ? SELF_TEST_FAILED : "module unavailable" };
}

async function inPage(
  password: Uint8Array,
  salt: Uint8Array,
  params: Argon2Params,
  variant: Argon2Variant = ID_13,
): Promise<Argon2Result> {
  // A build that failed its self-test derives no key, ever: its tags would lock the vault for good.
  if (selfTestFailed) return unavailable();
  let instance: Instance;
  try {
    instance = await ready();
  } catch {
    return unavailable();
  }
  await yieldFrame();
  // Another derivation may have dropped the instance while this one waited for the frame.
  if (current !== instance) {
    try {
      instance = await ready();
    } catch {
      return unavailable();
    }
  }
  try {
    return derive(instance, password, salt, params, variant);
  } catch {
    return { ok: false, reason: "module trapped" };
  }
}

/**
 * Argon2id v1.3, 32-byte raw tag, in the host when it offers it and in this page otherwise. The library's memory
 * is reset after the run whatever happens; the caller keeps ownership of (and zeroes) `password`.
 */
export async function argon2id(password: Uint8Array, salt: Uint8Array, params: Argon2Params): Promise<Argon2Result> {
  if (hostRoute !== null && !hostLacksCommand) {
    const answer = await throughHost(hostRoute, password, salt, params);
    if (answer !== null) return answer;
  }
  return inPage(password, salt, params);
}

/**
 * Another variant in this page's build: files made by other programs (KeePass databases) may ask for
 * Argon2d or version 1.0, which the host's command does not offer.
 */
export function argon2InPage(
  password: Uint8Array,
  salt: Uint8Array,
  params: Argon2Params,
  variant: Argon2Variant,
): Promise<Argon2Result> {
  return inPage(password, salt, params, variant);
}

/** Which build the engine accepted; null before the first compilation. */
export function argon2UsesSimd(): boolean | null {
  return simdBuild;
}

/** Test access to the module's memory and the length of its start-up image. */
export function _argon2Memory(): { heap: Uint8Array; cleanLength: number } | null {
  return current === null
    ? null
    : { heap: new Uint8Array(current.exports.c.buffer), cleanLength: current.clean.length };
}
