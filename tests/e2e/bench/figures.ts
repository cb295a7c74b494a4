// What the web-view benchmarks share: the native Argon2id reference, the program's memory, medians.
import { execFile } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { promisify } from "node:util";
import { afterAll } from "vitest";
import { childProcesses } from "../support/program";

const run = promisify(execFile);

export function required(name: string): string {
  const value = process.env[name];
  if (value === undefined || value === "") throw new Error(`${name} is not set (run through scripts/bench)`);
  return value;
}

/** The lines a benchmark file reports: written to NUVREL_BENCH_REPORT once its benchmarks have run. */
export function reportLines(): string[] {
  const lines: string[] = [];
  afterAll(() => {
    writeFileSync(required("NUVREL_BENCH_REPORT"), lines.join("\n") + "\n");
  });
  return lines;
}

export interface Native {
  readonly firstMs: number;
  readonly laterMs: number[];
  readonly tagHex: string;
}

/** One process of the native reference (libsodium's crypto_pwhash): its first derivation, then the later ones. */
export async function nativeArgon2(password: string, salt: string, derivations: number): Promise<Native> {
  const { stdout } = await run(required("NUVREL_NATIVE_ARGON2"), [
    password,
    Buffer.from(salt, "utf8").toString("hex"),
    "65536",
    "3",
    String(derivations),
  ]);
  const field = (name: string) => stdout.match(new RegExp(`${name}=(\\S+)`))?.[1] ?? "";
  return {
    firstMs: Number(field("first_ms")),
    laterMs: field("later_ms").split(",").map(Number),
    tagHex: field("tag"),
  };
}

export const median = (values: readonly number[]): number => {
  const sorted = [...values].sort((x, y) => x - y);
  const middle = Math.floor(sorted.length / 2);
  const at = (index: number): number => sorted[index] ?? Number.NaN;
  return sorted.length % 2 === 1 ? at(middle) : (at(middle - 1) + at(middle)) / 2;
};

/** PSS in KiB of the program at `pid` and every process below it (its web and network processes). */
export function programPssKib(pid: number): number {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...childProcesses(all[i] ?? 0));
  let total = 0;
  for (const pid of all) {
    try {
      const rollup = readFileSync(`/proc/${String(pid)}/smaps_rollup`, "utf8");
      total += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? "0");
    } catch {
      // ended meanwhile
    }
  }
  return total;
}

/** The plain WebKitGTK window's PSS measured by scripts/bench in the same run, if it passed one. */
export function referencePssKib(): number | null {
  const reference = Number(process.env.NUVREL_BENCH_REFERENCE_PSS_KIB ?? "");
  return Number.isFinite(reference) && reference > 0 ? reference : null;
}

export const ms = (value: number) => `${String(Math.round(value))} ms`;
export const ratio = (value: number) => value.toFixed(2);
export const list = (values: readonly number[]) => `[${values.map(Math.round).join(", ")}]`;
export const mib = (kib: number) => `${(kib / 1024).toFixed(1)} MiB`;
