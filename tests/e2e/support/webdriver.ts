// A minimal W3C WebDriver client for WebKitWebDriver, enough to run scripts in the program's page.
import { spawn, type ChildProcess } from "node:child_process";
import { createServer } from "node:net";
import { childProcesses, hasEnded } from "./program";
import { waitFor } from "./wait";

export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address !== null ? address.port : 0;
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

// The W3C name under which a script's answer carries a reference to a page element.
export const elementKey = "element-6066-11e4-a52e-4f735466cecf";

export class WebDriver {
  private constructor(
    private readonly driver: ChildProcess,
    private readonly base: string,
  ) {}

  static async start(env: Record<string, string>): Promise<WebDriver> {
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
      env: { ...process.env, ...env },
      stdio: "ignore",
    });
    const base = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + 10_000;
    for (;;) {
      try {
        const answer = await fetch(`${base}/status`);
        if (answer.ok) break;
      } catch {
        // not listening yet
      }
      if (Date.now() > deadline) throw new Error("WebKitWebDriver did not start");
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return new WebDriver(driver, base);
  }

  async request(method: string, path: string, body?: Json): Promise<Json> {
    const answer = await fetch(`${this.base}${path}`, {
      method,
      headers: { "content-type": "application/json" },
      ...(body === undefined ? {} : { body: JSON.stringify(body) }),
    });
    const parsed = (await answer.json()) as { value: Json };
    if (!answer.ok) throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(parsed.value)}`);
    return parsed.value;
  }

  async newSession(binary: string): Promise<Session> {
    const value = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
    });
    const id = (value as { sessionId?: string }).sessionId;
    if (typeof id !== "string") throw new Error("no session id");
    return new Session(this, id);
  }

  /** The program the driver started for its session: the driver's own child, found by PID. */
  async programPid(): Promise<number> {
    return waitFor("the program's process", () => Promise.resolve(this.programs()[0]));
  }

  /**
   * Ends the program the driver started and waits until it is gone. With a tray host present, closing the session
   * only hides the window; a program left running would receive the next test's launch as a second instance.
   */
  async endProgram(): Promise<void> {
    const programs = this.programs();
    for (const pid of programs) process.kill(pid, "SIGTERM");
    await waitFor("the program to end", () => Promise.resolve(programs.every(hasEnded) ? true : undefined));
  }

  stop(): void {
    this.driver.kill();
  }

  private programs(): number[] {
    return this.driver.pid === undefined ? [] : childProcesses(this.driver.pid).filter((pid) => !hasEnded(pid));
  }
}

export class Session {
  constructor(
    private readonly driver: WebDriver,
    readonly id: string,
  ) {}

  execute(script: string, args: Json[] = []): Promise<Json> {
    return this.driver.request("POST", `/session/${this.id}/execute/sync`, { script, args });
  }

  executeAsync(script: string, args: Json[] = []): Promise<Json> {
    return this.driver.request("POST", `/session/${this.id}/execute/async`, { script, args });
  }

  /** The element a script answers, as the driver's reference to it; null when the script answers none. */
  async element(script: string, args: Json[] = []): Promise<string | null> {
    const answer = await this.execute(script, args);
    if (typeof answer !== "object" || answer === null || Array.isArray(answer)) return null;
    const id = answer[elementKey];
    return typeof id === "string" ? id : null;
  }

  /** A click as the user makes it: the element is scrolled into view and must be the one under the pointer. */
  async click(element: string): Promise<void> {
    await this.driver.request("POST", `/session/${this.id}/element/${element}/click`, {});
  }

  /** Focuses the element and types `text` key by key. */
  async type(element: string, text: string): Promise<void> {
    await this.driver.request("POST", `/session/${this.id}/element/${element}/value`, { text });
  }

  /** Presses each key in turn on whatever holds the focus, as the keyboard does ("\uE00C" is Escape). */
  async keys(...keys: string[]): Promise<void> {
    const actions = keys.flatMap((value) => [
      { type: "keyDown", value },
      { type: "keyUp", value },
    ]);
    await this.driver.request("POST", `/session/${this.id}/actions`, {
      actions: [{ type: "key", id: "keyboard", actions }],
    });
  }

  async clear(element: string): Promise<void> {
    await this.driver.request("POST", `/session/${this.id}/element/${element}/clear`, {});
  }

  /** The web view's visible area as PNG bytes. */
  async screenshot(): Promise<Buffer> {
    const encoded = await this.driver.request("GET", `/session/${this.id}/screenshot`);
    if (typeof encoded !== "string") throw new Error("no screenshot");
    return Buffer.from(encoded, "base64");
  }

  async close(): Promise<void> {
    await this.driver.request("DELETE", `/session/${this.id}`);
  }
}
