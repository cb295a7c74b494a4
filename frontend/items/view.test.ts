import { describe, expect, it } from "vitest";
import { maskedLastFour, newItemFields, reviewLine, viewRows } from "./index";

describe("item view rows", () => {
  it("a card shows its fields in order, skips empty ones and regroups the number it copies as stored", () => {
    const card = {
      ...newItemFields("card"),
      name: "Amex",
      number: "3782 8224 6310 005",
      cvv: "1234",
      notes: "n",
      username: "not a card field",
    };
    expect(viewRows(card).map(({ field, value, shown }) => [field, value, shown])).toEqual([
      ["number", "3782 8224 6310 005", "3782 822463 10005"],
      ["cvv", "1234", "1234"],
      ["notes", "n", "n"],
    ]);
    expect(viewRows(card)[0]?.presentation).toMatchObject({ secret: true, copy: true, mono: true });
  });

  it("a bank account's number is shown as stored", () => {
    const bank = { ...newItemFields("bank"), name: "B", number: "12-34 5678", iban: "IQ98" };
    expect(viewRows(bank).map(({ field, shown }) => [field, shown])).toEqual([
      ["number", "12-34 5678"],
      ["iban", "IQ98"],
    ]);
  });

  it.each([
    [{ kind: "login", last4: "", subtitle: "me@x.test" }, "me@x.test", ""],
    [{ kind: "card", last4: "1111", subtitle: "Rafidain" }, "•••• 1111", "•••• 1111"],
    [{ kind: "bank", last4: "", subtitle: "TBI" }, "TBI", ""],
  ] as const)("%j: review line %j, list column %j", (summary, line, column) => {
    expect([reviewLine(summary), maskedLastFour(summary)]).toEqual([line, column]);
  });
});
