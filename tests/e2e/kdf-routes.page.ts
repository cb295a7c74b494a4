// The program's page side of kdf-routes.e2e.ts: bundled into one script, injected through
// WebDriver and called as window.NuvrelKdf.*.
import { argon2Route, deriveThroughHost } from "../../frontend/crypto/argon2";
import { checkKdfParams, deriveMasterKey, type KdfParams } from "../../frontend/crypto/kdf";
import { host, isHost } from "../../frontend/session/host";

export { isHost };

export interface KdfCase {
  readonly password: string;
  readonly saltHex: string;
  readonly params: KdfParams;
}

export interface KdfOutcome {
  readonly route: string;
  readonly tagHex: string;
}

const hex = (bytes: Uint8Array): string => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
const fromHex = (text: string): Uint8Array => Uint8Array.from(text.match(/../g) ?? [], (pair) => parseInt(pair, 16));

async function derive(route: "host" | "wasm", sample: KdfCase): Promise<KdfOutcome> {
  const page = host();
  deriveThroughHost(route === "host" ? (password, salt, params) => page.kdfArgon2id(password, salt, params) : null);
  const used = argon2Route();
  const tag = await deriveMasterKey(sample.password, fromHex(sample.saltHex), sample.params);
  return { route: used, tagHex: hex(tag) };
}

/** Each case through the host's command and through the WebAssembly build, as the page's own calls run them. */
export async function both(cases: readonly KdfCase[]): Promise<{ host: KdfOutcome; wasm: KdfOutcome }[]> {
  const outcomes: { host: KdfOutcome; wasm: KdfOutcome }[] = [];
  for (const sample of cases) {
    outcomes.push({ host: await derive("host", sample), wasm: await derive("wasm", sample) });
  }
  return outcomes;
}

/** The host's answer to parameters sent straight to it, beside the page's own check of them. */
export async function refusals(params: readonly KdfParams[]): Promise<{ host: string; page: string }[]> {
  const page = host();
  const rows: { host: string; page: string }[] = [];
  for (const entry of params) {
    const answer = await page.kdfArgon2id(new Uint8Array(4), new Uint8Array(16), entry);
    let refused = "accepted";
    try {
      checkKdfParams(entry);
    } catch (error) {
      refused = error instanceof Error ? error.message : String(error);
    }
    rows.push({ host: answer.ok ? "accepted" : answer.error, page: refused });
  }
  return rows;
}
