// The reference service for a test run: started from NUVREL_SERVER_BIN on a free loopback port
// with its own database and mail outbox, stopped again after the run.
import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export function serverPath(): string {
  const path = process.env.NUVREL_SERVER_BIN;
  if (path === undefined || path === "") throw new Error("NUVREL_SERVER_BIN is not set (the built nuvrel-server)");
  return path;
}

export interface Mail {
  readonly to: string;
  readonly subject: string;
  readonly body: string;
}

export interface RunningService {
  /** Scheme, host and port, no trailing slash; a new port after `resume`. */
  readonly origin: string;
  readonly dbPath: string;
  /** The mails sent so far, oldest first. */
  mails(): Mail[];
  /** Follows the newest sign-up confirmation link sent to `email`. */
  confirm(email: string): Promise<void>;
  /** Runs an admin sub-command against the same database. */
  admin(command: string, args: object): Promise<unknown>;
  /** Stops the process and keeps its database, so that `resume` starts it again with the same data. */
  halt(): Promise<void>;
  resume(): Promise<void>;
  stop(): Promise<void>;
}

function readMail(path: string): Mail {
  const text = readFileSync(path, "utf8");
  const split = text.indexOf("\n\n");
  const head = text.slice(0, split);
  const header = (name: string) =>
    head
      .split("\n")
      .find((line) => line.startsWith(`${name}: `))
      ?.slice(name.length + 2) ?? "";
  return { to: header("To"), subject: header("Subject"), body: text.slice(split + 2) };
}

function collect(child: ReturnType<typeof spawn>): { output: () => string } {
  let output = "";
  child.stdout?.on("data", (chunk: Buffer) => (output += chunk.toString()));
  child.stderr?.on("data", (chunk: Buffer) => (output += chunk.toString()));
  return { output: () => output };
}

interface Launched {
  readonly origin: string;
  readonly child: ReturnType<typeof spawn>;
  readonly exited: Promise<number | null>;
}

async function launch(dbPath: string, outbox: string, options: readonly string[]): Promise<Launched> {
  // A cheap verifier hash: the service's own password hashing is not what these tests measure.
  const args = ["--db", dbPath, "--listen", "127.0.0.1:0", "--outbox", outbox, "--fast-hash", ...options];
  const child = spawn(serverPath(), args, { stdio: ["ignore", "pipe", "pipe"] });
  const log = collect(child);
  const exited = new Promise<number | null>((resolve) => child.on("exit", (code) => resolve(code)));
  const origin = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`service did not start:\n${log.output()}`)), 15_000);
    const look = () => {
      const found = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(log.output());
      if (found?.[1] !== undefined) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    };
    child.stdout?.on("data", look);
    void exited.then((code) => {
      clearTimeout(timer);
      reject(new Error(`service exited with ${code}:\n${log.output()}`));
    });
  });
  return { origin, child, exited };
}

/** `options`: further command-line options of the service, such as `--token-idle-seconds`. */
export async function startService(options: readonly string[] = []): Promise<RunningService> {
  const root = mkdtempSync(join(tmpdir(), "nuvrel-service-"));
  const dbPath = join(root, "nuvrel.db");
  const outbox = join(root, "outbox");
  let running: Launched | null = await launch(dbPath, outbox, options);
  let origin = running.origin;
  const halt = async (): Promise<void> => {
    if (running === null) return;
    running.child.kill("SIGTERM");
    await running.exited;
    running = null;
  };

  const mails = (): Mail[] => {
    let names: string[];
    try {
      names = readdirSync(outbox).filter((name) => name.endsWith(".eml"));
    } catch {
      return [];
    }
    return names.sort().map((name) => readMail(join(outbox, name)));
  };

  return {
    get origin() {
      return origin;
    },
    dbPath,
    mails,
    async confirm(email) {
      const mail = mails()
        .filter((m) => m.to === email && m.body.includes("/account/confirm?token="))
        .at(-1);
      const link = mail?.body.match(/https?:\/\/\S+\/account\/confirm\?token=\S+/)?.[0];
      if (link === undefined) throw new Error(`no confirmation mail for ${email}`);
      const answer = await fetch(link);
      if (answer.status !== 200) throw new Error(`confirmation link answered ${answer.status}`);
    },
    async admin(command, args) {
      const run = spawn(serverPath(), ["admin", "--db", dbPath, command, JSON.stringify(args)], {
        stdio: ["ignore", "pipe", "pipe"],
      });
      const out = collect(run);
      const code = await new Promise<number | null>((resolve) => run.on("exit", resolve));
      if (code !== 0) throw new Error(`admin ${command} failed:\n${out.output()}`);
      return JSON.parse(out.output()) as unknown;
    },
    halt,
    async resume() {
      if (running !== null) return;
      running = await launch(dbPath, outbox, options);
      origin = running.origin;
    },
    async stop() {
      await halt();
      rmSync(root, { recursive: true, force: true });
    },
  };
}
