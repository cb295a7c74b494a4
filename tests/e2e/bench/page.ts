// The benchmarks' side inside the program's page: bundled into one script and injected through
// WebDriver, then called as window.NuvrelBench.*. Service requests go through the host's HTTP
// client and the session keeps its sign-in in the host's store, as the program's own page does.
import { argon2Route } from "../../../frontend/crypto/argon2";
import { encodeUtf8 } from "../../../frontend/crypto/bytes";
import { runCryptoBench, type CryptoBenchResult } from "../../../frontend/crypto/bench";
import { deriveKeys } from "../../../frontend/crypto/kdf";
import { runSessionBench, timedDeriveKeys, type SessionBenchResult } from "../../../frontend/session/bench";
import { deriveKeysInHost, vaultDeps } from "../../../frontend/session/build";
import { isHost, pageHost } from "../../../frontend/session/host";
import { createVaultSession } from "../../../frontend/session/session";

export { isHost };

export interface PageCryptoOptions {
  readonly password: string;
  /** 16 characters of ASCII: the salt's bytes. */
  readonly salt: string;
  readonly derivations: number;
  readonly items: number;
}

export type PageCryptoResult = CryptoBenchResult & { readonly route: string };

/** Argon2id as the program's page runs it: wired to the host the way the session's wiring does at start. */
export async function crypto(options: PageCryptoOptions): Promise<PageCryptoResult> {
  const host = pageHost();
  if (host !== null) deriveKeysInHost(host);
  const result = await runCryptoBench({
    password: options.password,
    salt: encodeUtf8(options.salt),
    derivations: options.derivations,
    items: options.items,
  });
  return { ...result, route: argon2Route() };
}

export interface PageSessionOptions {
  readonly origin: string;
  readonly email: string;
  readonly password: string;
}

/** Signs in to an account whose items are already at the service, locks, and measures the open. */
export async function session(options: PageSessionOptions): Promise<SessionBenchResult> {
  const host = pageHost();
  if (host === null) throw new Error("not inside the host");
  // The offline copy stays on, as it is by default, so the open writes it like the program's does.
  const setting = { get: () => true, set: () => undefined };
  const timed = timedDeriveKeys(deriveKeys);
  const vault = createVaultSession({
    ...vaultDeps(setting, host, { origin: options.origin, deviceName: () => "Nuvrel bench — Linux" }),
    deriveKeys: timed.deriveKeys,
    idleMs: 3_600_000,
  });
  await vault.ready();
  // The account's other device is the Node run's; this one takes its place.
  const signed = await vault.signIn({ email: options.email, password: options.password, replaceDevice: true });
  if (signed.status.state !== "unlocked")
    throw new Error(`sign-in ended ${signed.status.state}: ${String(signed.error)}`);
  vault.lock();
  return runSessionBench(vault, options.password, timed.derivedAt);
}
