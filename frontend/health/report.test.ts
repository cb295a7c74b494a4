import { describe, expect, it } from "vitest";
import { newDigestKey, passwordDigest } from "./digest";
import { healthReport, type HealthRow } from "./report";
import { healthRow } from "./rows";

const now = Date.parse("2026-06-01T00:00:00Z");
const recent = "2026-05-01T00:00:00Z";

async function rows(items: readonly [string, Record<string, unknown>][]): Promise<HealthRow[]> {
  const key = await newDigestKey();
  const out: HealthRow[] = [];
  for (const [id, payload] of items) {
    const row = await healthRow(key, id, { name: id, ...payload }, recent);
    if (row !== null) out.push(row);
  }
  return out;
}

const strong = "Kd8#pQ2!vZ7@mW4$";

describe("reuse", () => {
  it("groups logins by password, exactly and only logins", async () => {
    const report = healthReport(
      await rows([
        ["a", { password: strong }],
        ["b", { kind: "login", password: strong }],
        ["c", { password: strong.toLowerCase() }],
        ["d", { password: ` ${strong}` }],
        ["e", { kind: "card", pin: strong, password: strong }],
        ["f", { kind: "bank", password: strong }],
        ["g", { password: "" }],
        ["h", { password: "" }],
        ["i", { password: strong }],
      ]),
      now,
    );
    expect(report.groups).toEqual([["a", "b", "i"]]);
    expect(report.counts.reused).toBe(3);
    expect(report.items.map((item) => [item.id, item.sharedWith])).toEqual([
      ["a", ["a", "b", "i"]],
      ["b", ["a", "b", "i"]],
      ["i", ["a", "b", "i"]],
    ]);
  });

  it("never gives the same digest in two opens of the vault", async () => {
    const [first, second] = [await newDigestKey(), await newDigestKey()];
    const once = await passwordDigest(first, strong);
    expect(await passwordDigest(first, strong)).toBe(once);
    expect(await passwordDigest(second, strong)).not.toBe(once);
    expect(once).not.toContain(strong);
  });
});

describe("the report", () => {
  it("lists each finding, counts what is not ignored and keeps ignored ones apart", async () => {
    const report = healthReport(
      await rows([
        ["weak", { password: "letmein" }],
        ["old", { password: strong + "1", passwordChangedAt: "2025-05-01T00:00:00Z" }],
        ["unsafe", { password: strong + "2", url: "http://example.com" }],
        ["fine", { password: strong + "3", url: "https://example.com" }],
        ["local", { password: strong + "4", url: "http://localhost:8080" }],
        ["no password", { url: "http://example.com", passwordChangedAt: "2020-01-01T00:00:00Z" }],
        ["ignores", { password: "letmein", url: "http://example.com", healthIgnored: ["unsafe_address", "old"] }],
      ]),
      now,
    );
    expect(report.items.map(({ id, findings, ignored }) => [id, findings, ignored])).toEqual([
      ["weak", ["weak", "reused"], []],
      ["old", ["old"], []],
      ["unsafe", ["unsafe_address"], []],
      ["no password", ["unsafe_address"], []],
      ["ignores", ["weak", "reused"], ["unsafe_address"]],
    ]);
    expect(report.counts).toEqual({ weak: 2, reused: 2, old: 1, unsafe_address: 2 });
  });

  it("is empty for a healthy vault", async () => {
    const report = healthReport(await rows([["fine", { password: strong, url: "https://example.com" }]]), now);
    expect(report).toEqual({ items: [], counts: { weak: 0, reused: 0, old: 0, unsafe_address: 0 }, groups: [] });
  });
});
