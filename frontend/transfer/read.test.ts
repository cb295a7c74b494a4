// Readers against small files written from each exporter's documented header, and the refusals.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { readImportFile } from "./read";
import { sectionName, twoStepSecret } from "./entry";
import type { ImportFormat, ImportedItem, ReadOutcome } from "./types";

const fixture = (name: string): Uint8Array =>
  new Uint8Array(readFileSync(new URL(`../test-support/transfer/${name}`, import.meta.url)));
const text = (value: string): Uint8Array => new TextEncoder().encode(value);

function batchOf(outcome: ReadOutcome) {
  if (!outcome.ok) throw new Error(`refused: ${outcome.error}`);
  return outcome.batch;
}

type Expected = { line: number } & Partial<ImportedItem>;

describe("reading the files of browsers and managers", () => {
  const cases: [string, ImportFormat, Expected[], { line: number; reason: string }[]][] = [
    [
      "chromium.csv",
      "chromium",
      [
        // A quoted comma and doubled quote; the byte-order mark does not reach the first header cell.
        {
          line: 2,
          name: "Mail",
          url: "https://mail.example.test/login",
          username: "me@example.test",
          password: 'p,a"ss',
        },
        // No name: the site's host names it; a note over two lines stays whole and the next row keeps its line.
        { line: 3, name: "shop.example.test", notes: "two\r\nlines", password: "s3cret" },
        { line: 6, name: "Forum", username: "", password: "hunter2" },
      ],
      [],
    ],
    [
      "firefox.csv",
      "firefox",
      [
        { line: 2, name: "news.example.test", username: "reader", password: "pw1", notes: "" },
        { line: 3, name: "router.example.test", notes: "HTTP realm: Router Admin" },
      ],
      [],
    ],
    [
      "safari.csv",
      "safari",
      [
        // ";" separated; the OTPAuth address becomes the two-step secret, a six-digit code stays in the notes.
        { line: 2, name: "Bank (me)", totpSecret: "otpauth://totp/Bank:me?secret=JBSWY3DPEHPK3PXP&issuer=Bank" },
        { line: 3, name: "Old site", totpSecret: "", notes: "kept\nTOTP: 123456" },
      ],
      [],
    ],
    [
      "lastpass.csv",
      "lastpass-csv",
      [
        { line: 2, name: "Git", section: "Work / Code", favorite: true, totpSecret: "JBSWY3DPEHPK3PXP" },
        {
          line: 3,
          kind: "card",
          name: "Visa",
          holder: "Sam Doe",
          number: "4111111111111111",
          cvv: "123",
          expiry: "03/29",
          url: "",
          section: "Money",
          notes: "work card",
        },
        { line: 12, kind: "login", name: "Door", url: "", notes: "door code 4321" },
      ],
      [],
    ],
    [
      "bitwarden.csv",
      "bitwarden-csv",
      [
        {
          line: 2,
          name: "Chat",
          section: "Social",
          favorite: true,
          url: "https://chat.example.test",
          totpSecret: "otpauth://totp/Chat:sam?secret=JBSWY3DPEHPK3PXP",
          notes: "Fields: pin: 1234\nOther addresses: https://m.chat.example.test",
        },
        { line: 3, name: "Wifi", notes: "network: home", section: "" },
      ],
      [],
    ],
    [
      "bitwarden.json",
      "bitwarden-json",
      [
        {
          line: 1,
          name: "Airline",
          section: "Travel",
          favorite: true,
          totpSecret: "JBSWY3DPEHPK3PXP",
          notes: "member: A123",
        },
        {
          line: 2,
          kind: "card",
          name: "Debit",
          holder: "Sam Doe",
          number: "5500000000000004",
          expiry: "07/31",
          cvv: "999",
        },
        { line: 3, kind: "login", name: "Recovery words", notes: "apple banana" },
      ],
      [{ line: 4, reason: "empty" }],
    ],
  ];

  it.each(cases)("%s reads as %s", async (file, format, entries, problems) => {
    const batch = batchOf(await readImportFile(fixture(file)));
    expect(batch.format).toBe(format);
    expect(batch.entries.map((e) => ({ line: e.line, ...e.item }))).toEqual(
      entries.map((e): unknown => expect.objectContaining(e)),
    );
    expect(batch.problems).toEqual(problems);
  });

  it("leaves out rows it cannot use and says why, with the line the row starts on", async () => {
    const long = "x".repeat(1024 * 1024);
    const file = [
      "name,url,username,password",
      "Fine,https://a.example.test,a,pw",
      ",,,", // nothing in it
      `Huge,https://b.example.test,b,"${long}"`,
      ",,,only-a-password",
      "Last,https://c.example.test,c,pw",
    ].join("\n");
    const batch = batchOf(await readImportFile(text(file)));
    expect(batch.entries.map((e) => [e.line, e.item.name])).toEqual([
      [2, "Fine"],
      [6, "Last"],
    ]);
    expect(batch.problems).toEqual([
      { line: 3, reason: "empty" },
      { line: 4, reason: "too_long", field: "password" },
      { line: 5, reason: "no_name" },
    ]);
  });

  it.each([
    ["an empty file", text(""), "no_header"],
    ["a CSV whose header no exporter writes", text("site,login,secret\na,b,c\n"), "no_header"],
    ["text that is not UTF-8", new Uint8Array([0x6e, 0x61, 0xff, 0xfe, 0x0a]), "damaged"],
    ["broken JSON", text('{"items": ['), "damaged"],
    ["JSON of an unknown shape", text('{"hello": 1}'), "unknown_format"],
    ["an encrypted Bitwarden export", text('{"encrypted": true, "data": "..."}'), "unsupported"],
    ["XML that is not KeePass", text("<html><body/></html>"), "unknown_format"],
    ["a KeePass XML file cut short", text("<KeePassFile><Root><Group><Name>x"), "damaged"],
    [
      "a KDBX file without its password",
      new Uint8Array([0x03, 0xd9, 0xa2, 0x9a, 0x67, 0xfb, 0x4b, 0xb5, 0, 0]),
      "password_needed",
    ],
  ])("refuses %s", async (_label, bytes, error) => {
    expect(await readImportFile(bytes)).toEqual({ ok: false, error });
  });

  it("refuses a file over 50 MB before reading it", async () => {
    const big = new Uint8Array(50 * 1024 * 1024 + 1);
    expect(await readImportFile(big)).toEqual({ ok: false, error: "too_large" });
  });
});

describe("two-step values and section names", () => {
  it.each([
    ["otpauth://totp/A?secret=JBSWY3DPEHPK3PXP", "otpauth://totp/A?secret=JBSWY3DPEHPK3PXP"],
    ["OTPAUTH://hotp/A?secret=X", "OTPAUTH://hotp/A?secret=X"],
    ["jbsw y3dp ehpk 3pxp", "JBSWY3DPEHPK3PXP"],
    ["123456", null],
    ["JBSWY3DP", null], // too short to be a secret
    ["https://example.test", null],
  ])("%s → %s", (value, secret) => {
    expect(twoStepSecret(value)).toBe(secret);
  });

  it.each([
    [["Work"], "Work"],
    [["Work", "Mail"], "Work / Mail"],
    [[" Work ", "", "Mail  box"], "Work / Mail box"],
    [["A very long parent group name", "Child", "Grandchild"], "… / Child / Grandchild"],
    [["Parent", "x".repeat(60)], `${"x".repeat(39)}…`],
    [["مجموعة العمل الرئيسية في الشركة", "البريد"], "مجموعة العمل الرئيسية في الشركة / البريد"],
  ])("%j → %s", (groups, name) => {
    expect(sectionName(groups)).toBe(name);
    expect(Array.from(name).length).toBeLessThanOrEqual(40);
  });
});
