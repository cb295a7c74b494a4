import { describe, expect, it } from "vitest";
import {
  cardBrand,
  checkItemFields,
  editorFields,
  groupCardNumber,
  newItemFields,
  normaliseExpiry,
  openItemPayload,
  prepareSave,
  readItemPayload,
  withKind,
  type ItemFields,
} from "./index";

const required = {
  name: "Bank",
  username: "",
  password: "",
  url: "",
  notes: "",
  favorite: false,
  totpSecret: "",
};

describe("reading a payload", () => {
  it("fills the optional fields with their defaults and drops unknown members", () => {
    const read = readItemPayload({ ...required, passkey: { id: 1 }, color: "red" });
    expect(read).toEqual({
      ...required,
      category: "login",
      importance: "normal",
      icon: "",
      folderId: "",
      kind: "login",
      holder: "",
      number: "",
      expiry: "",
      cvv: "",
      pin: "",
      bankName: "",
      iban: "",
      swift: "",
      needsReview: false,
    });
    expect(read).not.toHaveProperty("passkey");
  });

  // Other clients leave these out; the item must still open, with the member empty.
  it.each(Object.keys(required).filter((field) => field !== "name"))(
    "a payload without %s reads it as empty",
    (field) => {
      const payload = Object.fromEntries(Object.entries(required).filter(([key]) => key !== field));
      expect(readItemPayload(payload)).toMatchObject(required);
    },
  );

  it("a payload without a name does not read", () => {
    expect(readItemPayload({ ...required, name: undefined })).toBeNull();
  });

  const uuid = "0b5e5a9c-3c1d-4f2a-9b7e-1234567890ab";
  it.each([
    ["name", "", false],
    ["name", "x".repeat(200), true],
    ["name", "x".repeat(201), false],
    ["name", "😀".repeat(100), true], // UTF-16 units: 200
    ["name", "😀".repeat(101), false],
    ["username", "u".repeat(512), true],
    ["username", "u".repeat(513), false],
    ["password", "p".repeat(4097), false],
    ["url", "u".repeat(2049), false],
    ["notes", "n".repeat(20000), true],
    ["notes", "n".repeat(20001), false],
    ["favorite", "true", false],
    ["totpSecret", 5, false],
    ["category", "finance", true],
    ["category", "my-cat-2", true],
    ["category", "", false],
    ["category", "Login", false],
    ["category", "a".repeat(33), false],
    ["importance", "very_important", true],
    ["importance", "urgent", false],
    ["icon", "i".repeat(64), true],
    ["icon", "i".repeat(65), false],
    ["folderId", "", true],
    ["folderId", uuid, true],
    ["folderId", uuid.toUpperCase(), true],
    ["folderId", uuid.replace("-4f2a-", "-5f2a-"), false],
    ["folderId", uuid.replace("-9b7e-", "-7b7e-"), false],
    ["folderId", "not-a-section", false],
    ["kind", "bank", true],
    ["kind", "note", false],
    ["expiry", "12/2031", true],
    ["expiry", "12/20311", false],
    ["cvv", "123456789", false],
    ["pin", "1".repeat(17), false],
    ["swift", "s".repeat(17), false],
    ["iban", "i".repeat(65), false],
    ["holder", null, false],
    ["needsReview", 1, false],
  ])("%s = %j reads: %s", (field, value, reads) => {
    expect(readItemPayload({ ...required, [field]: value }) !== null).toBe(reads);
  });

  it.each([null, [], "text", 7])("%j is not a payload", (value) => {
    expect(readItemPayload(value)).toBeNull();
  });

  it("an unreadable stored payload opens as a blank login under its stored name", () => {
    expect(editorFields({ name: "Old", kind: "car" })).toEqual({ ...newItemFields("login"), name: "Old" });
    expect(editorFields(null)).toEqual(newItemFields("login"));
  });
});

describe("opening what another client wrote", () => {
  // Shapes seen from other clients: the list shows each of these, so the view and the editor must open them.
  it.each([
    ["only a name", { name: "Bare" }, { name: "Bare" }, []],
    [
      "a card without login members",
      { name: "Visa", kind: "card", number: "4111" },
      { kind: "card", number: "4111" },
      [],
    ],
    ["notes past the limit", { name: "Long", notes: "n".repeat(20001) }, { notes: "n".repeat(20001) }, []],
    ["a password that is a number", { name: "Odd", password: 1234 }, { password: "" }, ["password"]],
    ["an icon past the limit", { name: "I", icon: "i".repeat(65) }, { icon: "" }, ["icon"]],
    ["a section that is no id", { name: "S", folderId: "work" }, { folderId: "" }, ["folderId"]],
    ["a favourite written as text", { name: "F", favorite: "yes" }, { favorite: false }, ["favorite"]],
    ["a long authenticator secret", { name: "T", totpSecret: "t".repeat(513) }, { totpSecret: "" }, ["totpSecret"]],
  ] as const)("%s opens", (_, stored, fields, unread) => {
    expect(openItemPayload(stored)).toEqual({
      fields: { ...newItemFields("login"), ...stored, ...fields },
      unread,
    });
  });

  it.each([null, [], { name: 5 }, { title: "no name" }])("%j does not open", (value) => {
    expect(openItemPayload(value)).toBeNull();
  });

  it("saving keeps members it could not read unless their field was changed, and every unknown member", () => {
    const stored = { name: "Odd", password: 1234, icon: "i".repeat(65), folderId: "work", needsReview: "yes", x: [1] };
    const opened = editorFields(stored);
    const unchanged = prepareSave({ ...opened, username: "me" }, stored, { shared: false });
    expect(unchanged.ok && unchanged.payload).toEqual({
      ...newItemFields("login"),
      ...stored,
      username: "me",
      needsReview: false,
    });
    const changed = prepareSave({ ...opened, password: "new" }, stored, { shared: true });
    expect(changed.ok && changed.payload).toMatchObject({ password: "new", icon: stored.icon, folderId: "", x: [1] });
  });

  it("a text past its limit opens and saving names its field", () => {
    const stored = { name: "Long", notes: "n".repeat(20001) };
    expect(prepareSave(editorFields(stored), stored, { shared: false })).toMatchObject({ ok: false, field: "notes" });
  });
});

describe("new items and kinds", () => {
  it.each([
    ["login", "login"],
    ["card", "finance"],
    ["bank", "finance"],
  ] as const)("a new %s has category %s and every text empty", (kind, category) => {
    const fields = newItemFields(kind);
    expect(fields).toMatchObject({ kind, category, favorite: false, importance: "normal", needsReview: false });
    expect(readItemPayload({ ...fields, name: "x" })).toEqual({ ...fields, name: "x" });
  });

  it("changing the kind keeps what was typed and sets the category", () => {
    const typed = { ...newItemFields("login"), name: "Visa", username: "me" };
    expect(withKind(typed, "card")).toEqual({ ...typed, kind: "card", category: "finance" });
    expect(withKind(withKind(typed, "card"), "login")).toEqual(typed);
  });
});

describe("saving", () => {
  const stored = { ...required, name: "Mail", kind: "login", passkeys: ["kept"], unknown: { a: 1 } };
  const form = (overrides: Partial<ItemFields>): ItemFields => ({ ...editorFields(stored), ...overrides });

  it("overlays the checked values on the stored payload, so unknown members survive", () => {
    const saved = prepareSave(form({ name: "  Mail 2 ", needsReview: true }), stored, { shared: false });
    expect(saved).toMatchObject({ ok: true });
    if (!saved.ok) return;
    expect(saved.payload).toMatchObject({ name: "Mail 2", passkeys: ["kept"], unknown: { a: 1 }, needsReview: false });
  });

  it("a blank name is refused; the first failing field is named, by the name where it has no label", () => {
    expect(prepareSave(form({ name: "   " }), stored, { shared: false })).toEqual({
      ok: false,
      error: "name_required",
    });
    expect(prepareSave(form({ url: "u".repeat(2049), password: "p".repeat(4097) }), stored, { shared: false })).toEqual(
      { ok: false, error: "invalid_field", field: "password", label: "password" },
    );
    expect(prepareSave(form({ category: "Bad" }), stored, { shared: false })).toEqual({
      ok: false,
      error: "invalid_field",
      field: "category",
      label: "name",
    });
    // A card's form order: its fields come before fields of other kinds.
    const card = { ...newItemFields("card"), name: "Card", cvv: "123456789", username: "u".repeat(513) };
    expect(checkItemFields(card)).toEqual({ ok: false, field: "cvv" });
  });

  it.each([
    ["a new login with a password", null, { password: "new" }, "now"],
    ["a new login without one", null, { password: "" }, undefined],
    [
      "an unchanged password, with its date",
      { password: "same", passwordChangedAt: "2020-01-01T00:00:00.000Z" },
      { password: "same", notes: "x" },
      "2020-01-01T00:00:00.000Z",
    ],
    ["an unchanged password, without a date", { password: "same" }, { password: "same", notes: "x" }, undefined],
    [
      "a changed password",
      { password: "old", passwordChangedAt: "2020-01-01T00:00:00.000Z" },
      { password: "new" },
      "now",
    ],
  ] as const)("notes when the password changed: %s", (_, before, change, expected) => {
    const now = new Date("2026-12-18T06:00:00.000Z");
    const storedNow = before === null ? null : { ...stored, ...before };
    const saved = prepareSave(
      { ...editorFields(storedNow ?? { name: "New" }), ...change },
      storedNow,
      { shared: false },
      now,
    );
    expect(saved.ok && saved.payload.passwordChangedAt).toBe(expected === "now" ? now.toISOString() : expected);
  });

  it("a shared target has no section; a card's expiry is normalised", () => {
    const section = "0b5e5a9c-3c1d-4f2a-9b7e-1234567890ab";
    const card = { ...newItemFields("card"), name: "Card", expiry: " 3/2031 ", folderId: section };
    const shared = prepareSave(card, null, { shared: true });
    const personal = prepareSave(card, null, { shared: false });
    expect(shared.ok && shared.payload).toMatchObject({ folderId: "", expiry: "03/31" });
    expect(personal.ok && personal.payload).toMatchObject({ folderId: section, expiry: "03/31" });
    const login = prepareSave({ ...newItemFields("login"), name: "L", expiry: "3/2031" }, null, { shared: false });
    expect(login.ok && login.payload.expiry).toBe("3/2031");
  });
});

describe("card helpers", () => {
  it.each([
    ["", "other"],
    ["4", "other"],
    ["41", "visa"],
    ["4111 1111 1111 1111", "visa"],
    ["50", "other"],
    ["51", "mastercard"],
    ["55", "mastercard"],
    ["56", "other"],
    ["2220", "other"],
    ["2221", "mastercard"],
    ["2720", "mastercard"],
    ["2721", "other"],
    ["222", "other"],
    ["33", "other"],
    ["34", "amex"],
    ["35", "other"],
    ["37", "amex"],
    ["62", "unionpay"],
    ["6011", "discover"],
    ["6010", "other"],
    ["65", "discover"],
    ["643", "other"],
    ["644", "discover"],
    ["649", "discover"],
    ["64", "other"],
    ["3527", "other"],
    ["3528", "jcb"],
    ["3589", "jcb"],
    ["3590", "other"],
    ["3-5-2-8", "jcb"],
  ])("%j is %s", (number, brand) => {
    expect(cardBrand(number)).toBe(brand);
  });

  it.each([
    ["4111 1111 1111 1111", "4111 1111 1111 1111"],
    ["4111-1111-1111-1", "4111 1111 1111 1"],
    ["378282246310005", "3782 822463 10005"],
    ["3782-8224", "3782 8224"],
    ["37828224631000512", "3782 822463 1000512"],
    ["62123", "6212 3"],
    ["", ""],
  ])("%j is shown as %j", (number, grouped) => {
    expect(groupCardNumber(number)).toBe(grouped);
  });

  it.each([
    ["3/2031", "03/31"],
    [" 3 / 31 ", "03/31"],
    ["12-2031", "12/31"],
    ["12.31", "12/31"],
    ["1231", "12/31"],
    ["13/31", "13/31"],
    ["1/231", "1/231"],
    ["12/2031x", "12/2031x"],
    ["ab/cdef", "ab/cdef"],
    ["   ", ""],
    ["", ""],
  ])("expiry %j is saved as %j", (typed, saved) => {
    expect(normaliseExpiry(typed)).toBe(saved);
  });
});

describe("Arabic-Indic digits", () => {
  it.each([
    ["٤١١١ ١١١١ ١١١١ ١٢٣٤", "visa", "4111 1111 1111 1234"],
    ["۳۴۱۲-۳۴۵۶۷۸-۹۰۱۲۳", "amex", "3412 345678 90123"],
  ] as const)("a card number %s reads as digits", (number, brand, grouped) => {
    expect(cardBrand(number)).toBe(brand);
    expect(groupCardNumber(number)).toBe(grouped);
  });

  it("an expiry typed in Arabic-Indic digits is normalised", () => {
    expect(normaliseExpiry("٣/٢٠٣١")).toBe("03/31");
  });
});
