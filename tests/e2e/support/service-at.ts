// The reference service on a fixed loopback origin: the program's host only lets its page reach
// the origin it was built with, so a run in the program's page needs the service right there.
import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serverPath } from "./service";

export interface FixedService {
  readonly origin: string;
  /** Follows the newest sign-up confirmation link sent to `email`. */
  confirm(email: string): Promise<void>;
  stop(): Promise<void>;
}

/** `origin` must be http://127.0.0.1:PORT; `extra` are more of the service's options. */
export async function startServiceAt(origin: string, extra: string[] = []): Promise<FixedService> {
  const port = origin.match(/^http:\/\/127\.0\.0\.1:(\d+)$/)?.[1];
  if (port === undefined) throw new Error(`the service can only be started on a loopback origin, not ${origin}`);
  const root = mkdtempSync(join(tmpdir(), "nuvrel-service-"));
  const outbox = join(root, "outbox");
  // A cheap verifier hash: the service's own password hashing is not what is measured.
  const child = spawn(
    serverPath(),
    ["--db", join(root, "nuvrel.db"), "--listen", `127.0.0.1:${port}`, "--outbox", outbox, "--fast-hash", ...extra],
    {
      stdio: ["ignore", "pipe", "pipe"],
    },
  );
  let output = "";
  const collect = (chunk: Buffer) => {
    output += chunk.toString();
  };
  child.stdout.on("data", collect);
  child.stderr.on("data", collect);
  const exited = new Promise<number | null>((resolve) => {
    child.on("exit", (code) => {
      resolve(code);
    });
  });
  await new Promise<void>((resolve, reject) => {
    const timer = setTimeout(() => {
      reject(new Error(`service did not start:\n${output}`));
    }, 15_000);
    child.stdout.on("data", () => {
      if (output.includes(`listening on ${origin}`)) {
        clearTimeout(timer);
        resolve();
      }
    });
    void exited.then((code) => {
      clearTimeout(timer);
      reject(new Error(`service exited with ${String(code)} (is ${origin} already taken?):\n${output}`));
    });
  });

  return {
    origin,
    async confirm(email) {
      const bodies = readdirSync(outbox)
        .filter((name) => name.endsWith(".eml"))
        .sort()
        .map((name) => readFileSync(join(outbox, name), "utf8"))
        .filter((text) => text.includes(`To: ${email}`));
      const link = bodies.at(-1)?.match(/https?:\/\/\S+\/account\/confirm\?token=\S+/)?.[0];
      if (link === undefined) throw new Error(`no confirmation mail for ${email}`);
      const answer = await fetch(link);
      if (answer.status !== 200) throw new Error(`confirmation link answered ${String(answer.status)}`);
    },
    async stop() {
      child.kill("SIGTERM");
      await exited;
      rmSync(root, { recursive: true, force: true });
    },
  };
}
