// Sessions and accounts for tests that run the session in Node against the reference service.
import { createHmac } from "node:crypto";
import { expect } from "vitest";
import { cryptoDeps } from "../../../frontend/session/crypto-deps";
import { createVaultSession, submitSignUp, type VaultDeps, type VaultSession } from "../../../frontend/session/index";

/** A session as the program builds it, with the cryptography, a Linux device name and the real clock. */
export function nodeSession(deps: Pick<VaultDeps, "api" | "store"> & Partial<VaultDeps>): VaultSession {
  return createVaultSession({
    ...cryptoDeps(),
    deviceName: () => "Nuvrel — Linux",
    now: () => Date.now(),
    idleMs: 900_000,
    ...deps,
  });
}

/** Signs up and follows the confirmation link from the service's outbox. */
export async function signUpConfirmed(
  session: VaultSession,
  service: { confirm(email: string): Promise<void> },
  email: string,
  password: string,
): Promise<void> {
  await session.ready();
  expect((await submitSignUp(session, email, password, "en")).error).toBeUndefined();
  await service.confirm(email);
}

function base32Decode(text: string): Buffer {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let bits = "";
  for (const char of text.replace(/=+$/, "").toUpperCase()) bits += alphabet.indexOf(char).toString(2).padStart(5, "0");
  return Buffer.from((bits.match(/.{8}/g) ?? []).map((byte) => parseInt(byte, 2)));
}

/** The authenticator-app code of a base32 secret for a 30-second step (RFC 6238, SHA-1, 6 digits). */
export function totp(secret: string, step: number): string {
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(step));
  const mac = createHmac("sha1", base32Decode(secret)).update(counter).digest();
  const offset = mac[mac.length - 1]! & 0x0f;
  return String((mac.readUInt32BE(offset) & 0x7fffffff) % 1_000_000).padStart(6, "0");
}

/** Saves `count` small logins through the session, sixteen at a time; answers the time it took in ms. */
export async function seedItems(session: VaultSession, count: number): Promise<number> {
  const start = performance.now();
  let next = 0;
  const worker = async () => {
    while (next < count) {
      const n = next++;
      const saved = await session.saveItem(
        null,
        {
          name: `Item ${n}`,
          kind: "login",
          username: `user${n}@example.test`,
          url: `https://site${n}.test`,
          password: "x".repeat(20),
        },
        0,
      );
      if (!saved.ok) throw new Error(`seeding failed: ${saved.error}`);
    }
  };
  await Promise.all(Array.from({ length: 16 }, worker));
  return performance.now() - start;
}
