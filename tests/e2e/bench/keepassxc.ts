// The peer a large vault is set against: KeePassXC's command line (Debian's keepassxc) opening and
// listing a database of the same generated items the benchmark seeds. The database is made here,
// through the peer's own XML import, with the peer's default key derivation.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const cli = "/usr/bin/keepassxc-cli";
const password = "benchmark password";

const escaped = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

/** A 16-byte UUID in base64, distinct for each n. */
function uuid(n: number): string {
  const bytes = Buffer.alloc(16);
  bytes.writeUInt32BE(n + 1, 12);
  return bytes.toString("base64");
}

/** Entries shaped as the seeded logins: name, user name, address and a 20-character password. */
export function keepassXml(count: number): string {
  const field = (key: string, value: string) => `<String><Key>${key}</Key><Value>${escaped(value)}</Value></String>`;
  const entries = Array.from(
    { length: count },
    (_, n) =>
      `<Entry><UUID>${uuid(n + 1)}</UUID>${field("Title", `Item ${String(n)}`)}${field("UserName", `user${String(n)}@example.test`)}` +
      `${field("URL", `https://site${String(n)}.test`)}${field("Password", "x".repeat(20))}</Entry>`,
  );
  return (
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<KeePassFile><Meta><Generator>Nuvrel bench</Generator></Meta>` +
    `<Root><Group><UUID>${uuid(0)}</UUID><Name>Root</Name>${entries.join("")}</Group></Root></KeePassFile>\n`
  );
}

function run(args: string[], input: string): void {
  const done = spawnSync(cli, args, { input, encoding: "utf8", maxBuffer: 64 * 1024 * 1024 });
  if (done.status !== 0) throw new Error(`keepassxc-cli ${args[0] ?? ""} failed: ${done.stderr}`);
}

/** Ms of each `keepassxc-cli ls` over `count` entries, password on its input; null without the peer. */
export function keepassxcOpenAndList(count: number, runs: number): number[] | null {
  if (spawnSync(cli, ["--version"]).status !== 0) return null;
  const folder = mkdtempSync(join(tmpdir(), "nuvrel-keepassxc-"));
  try {
    const xml = join(folder, "items.xml");
    const database = join(folder, "items.kdbx");
    writeFileSync(xml, keepassXml(count));
    run(["import", "-q", "-p", xml, database], `${password}\n${password}\n`);
    return Array.from({ length: runs }, () => {
      const start = performance.now();
      run(["ls", "-R", "-f", "-q", database], `${password}\n`);
      return performance.now() - start;
    });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
