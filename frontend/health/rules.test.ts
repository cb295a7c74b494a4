import { describe, expect, it } from "vitest";
import { estimateStrength } from "../generator/strength";
import { ignoredFindings, isLocalHost, isOld, isUnsafeAddress, isWeak, passwordChangedTime } from "./rules";

describe("weak", () => {
  // Each case names the level the sign-up screen shows for it: everything below "strong" is weak.
  it.each([
    ["", "empty", false],
    ["PASSWORD", "weak", true],
    ["qwzmxkpvtrhdg", "medium", true],
    ["qwzmxkpvtrhdgb", "strong", false],
    ["aaaaaaaaaaaaaaaaaaaa", "weak", true],
    ["Kd8#pQ2!vZ7@mW4$", "veryStrong", false],
    ["كلمةسرطويلةجدامنالحروف", "veryStrong", false],
  ])("%j reads as %s", (password, level, weak) => {
    expect(estimateStrength(password).level).toBe(level);
    expect(isWeak(password)).toBe(weak);
  });
});

describe("old", () => {
  const changed = Date.parse("2024-03-10T08:00:00Z");
  it.each([
    ["a day before the year is out", "2025-03-09T08:00:00Z", false],
    ["exactly a year on", "2025-03-10T08:00:00Z", false],
    ["a second past the year", "2025-03-10T08:00:01Z", true],
    ["years later", "2027-01-01T00:00:00Z", true],
  ])("%s", (_, now, old) => {
    expect(isOld(changed, Date.parse(now))).toBe(old);
  });

  it("counts a change on 29 February a year to 1 March", () => {
    const leap = Date.parse("2024-02-29T12:00:00Z");
    expect(isOld(leap, Date.parse("2025-03-01T12:00:00Z"))).toBe(false);
    expect(isOld(leap, Date.parse("2025-03-01T12:00:01Z"))).toBe(true);
  });

  it("never calls an unknown date old", () => {
    expect(isOld(null, Date.parse("2090-01-01T00:00:00Z"))).toBe(false);
  });

  it.each([
    ["the recorded change", "2023-05-01T10:00:00.000Z", "2026-01-01T00:00:00Z", "2023-05-01T10:00:00.000Z"],
    ["the record's change when none is recorded", undefined, "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z"],
    ["the record's change for a member that is no date", "last spring", "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z"],
    ["the record's change for a number", 1700000000000, "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z"],
    ["nothing when neither reads as a date", "2023-13-45", "yesterday", null],
  ])("takes %s", (_, passwordChangedAt, updatedAt, expected) => {
    const time = passwordChangedTime(passwordChangedAt, updatedAt);
    expect(time === null ? null : new Date(time).toISOString()).toBe(
      expected === null ? null : new Date(expected).toISOString(),
    );
  });
});

describe("unsafe address", () => {
  it.each([
    ["http://example.com/login", true],
    ["HTTP://Example.COM", true],
    ["  http://shop.example.org:8080/a  ", true],
    ["http://192.168.1.1/", true],
    ["http://10.0.0.8", true],
    ["http://printer.local", true],
    ["http://[fe80::1]/", true],
    ["https://example.com", false],
    ["example.com", false],
    ["ftp://example.com", false],
    ["", false],
    ["http://", false],
    ["http://localhost:3000", false],
    ["http://LOCALHOST./", false],
    ["http://app.localhost/", false],
    ["http://127.0.0.1:8080", false],
    ["http://127.45.6.7/", false],
    ["http://127.1/", false],
    ["http://[::1]:5000/", false],
    ["http://localhost.example.com/", true],
    ["http://128.0.0.1/", true],
  ])("%j: %s", (url, unsafe) => {
    expect(isUnsafeAddress(url)).toBe(unsafe);
  });

  it.each([
    ["localhost", true],
    ["a.b.localhost", true],
    ["::1", true],
    ["127.0.0.1", true],
    ["127.255.255.254", true],
    ["notlocalhost", false],
    ["126.0.0.1", false],
  ])("host %j is local: %s", (host, local) => {
    expect(isLocalHost(host)).toBe(local);
  });
});

describe("ignored findings", () => {
  it.each([
    [
      ["old", "weak"],
      ["weak", "old"],
    ],
    [["old", "bogus", 3, "old"], ["old"]],
    ["weak", []],
    [null, []],
    [undefined, []],
  ])("%j reads as %j", (value, expected) => {
    expect(ignoredFindings(value)).toEqual(expected);
  });
});
