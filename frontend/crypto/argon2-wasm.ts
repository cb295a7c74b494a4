// Both builds of the reference library travel inside app.js as base64: the asset table has no .wasm file and
// the content policy blocks fetching data: URLs, so the bytes are decoded here and handed over as the binary.
import plainUrl from "argon2-browser/dist/argon2.wasm?url&inline";
import simdUrl from "argon2-browser/dist/argon2-simd.wasm?url&inline";
import { base64ToBytes } from "./base64";

function payload(dataUrl: string): Uint8Array {
  const comma = dataUrl.indexOf(",");
  if (!dataUrl.startsWith("data:") || !dataUrl.slice(0, comma).endsWith(";base64")) {
    throw new Error("Argon2id module was not inlined as base64");
  }
  return base64ToBytes(dataUrl.slice(comma + 1));
}

/** The SIMD build where the engine validates it (WebKit enables SIMD only on some processors), else the plain one. */
export function argon2WasmBytes(): { bytes: Uint8Array<ArrayBuffer>; simd: boolean } {
  const simd = payload(simdUrl) as Uint8Array<ArrayBuffer>;
  if (WebAssembly.validate(simd)) return { bytes: simd, simd: true };
  return { bytes: payload(plainUrl) as Uint8Array<ArrayBuffer>, simd: false };
}
