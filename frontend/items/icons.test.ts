import { describe, expect, it } from "vitest";
import { brandForUrl, brands, emojiList, itemIcon, markColour, symbolNames, tileColour, tileLetter } from "./index";

const icon = (value: string, name = "Name", url = "") => itemIcon({ icon: value, name, url });
const brandOf = (url: string) => brandForUrl(url)?.slug ?? null;

describe("item icons", () => {
  it("the tables hold every listed brand, symbol and emoji once", () => {
    expect(brands).toHaveLength(119);
    expect(new Set(brands.map((b) => b.slug)).size).toBe(119);
    expect(new Set(symbolNames).size).toBe(87);
    expect(new Set(emojiList).size).toBe(46);
    expect(brands.find((b) => b.slug === "ios")?.domains).toEqual([]);
  });

  it.each([
    // Colours worked out separately from h = h * 31 + code point, mod 2^32.
    ["Google", "G", "#0069a8"],
    ["Bank", "B", "#bb4d00"],
    ["  🦊 fox", "🦊", "#0069a8"],
    ["   ", "?", "#007a55"],
    ["", "?", "#007a55"],
    ["ébène", "É", "#432dd7"],
    ["بنك الرافدين", "ب", "#007a55"],
  ])("%j shows %j on %s", (name, letter, colour) => {
    expect(icon("", name)).toEqual({ kind: "letter", letter, colour });
    expect([tileLetter(name), tileColour(name)]).toEqual([letter, colour]);
  });

  it.each([
    ["https://www.google.com/", "google"],
    ["https://WWW.GitHub.com/login", "github"],
    ["https://mail.google.com/mail", "gmail"],
    ["https://drive.google.com", "googledrive"],
    ["https://accounts.google.com", "google"],
    ["https://mail.proton.me", "protonmail"],
    ["https://account.proton.me", "proton"],
    ["https://notgoogle.com", null],
    ["https://www.com", null],
    ["google.com", null],
    ["www.google.com/login", null],
    ["", null],
    ["mailto:me@google.com", null],
  ])("URL %j gives brand %j", (url, slug) => {
    expect(brandOf(url)).toBe(slug);
    expect(icon("", "Name", url).kind).toBe(slug === null ? "letter" : "brand");
  });

  it("an explicit value wins over the URL; unknown or malformed values mean automatic", () => {
    const url = "https://github.com";
    expect(icon("letter", "Name", url).kind).toBe("letter");
    expect(icon("si:netflix", "Name", url)).toMatchObject({ kind: "brand", brand: { slug: "netflix" } });
    expect(icon("si:unknownbrand", "Name", url).kind).toBe("letter");
    expect(icon("si:GitLab", "Name", url)).toMatchObject({ kind: "brand", brand: { slug: "github" } });
    expect(icon("lc:Landmark", "Bank")).toEqual({ kind: "symbol", name: "Landmark", colour: tileColour("Bank") });
    expect(icon("lc:Rocket", "Bank").kind).toBe("letter");
    expect(icon("em:☀️")).toEqual({ kind: "emoji", emoji: "☀️" });
    expect(icon("em:☀")).toMatchObject({ kind: "letter" });
    expect(icon("si:ios")).toMatchObject({ kind: "brand", brand: { slug: "ios" } });
  });

  it.each([
    ["000000", "#ffffff"],
    ["FFFFFF", "#111827"],
    ["FFFC00", "#111827"],
    ["E50914", "#ffffff"],
    ["1ED760", "#111827"],
    ["0866FF", "#ffffff"],
    ["808080", "#111827"],
    ["767676", "#ffffff"],
  ])("a mark on #%s is drawn in %s", (hex, colour) => {
    expect(markColour(hex)).toBe(colour);
  });
});
