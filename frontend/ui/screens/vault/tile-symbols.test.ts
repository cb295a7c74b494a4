import { describe, expect, it } from "vitest";
import { symbolNames } from "../../../items";
import * as tileSymbols from "./tile-symbols";

describe("tile symbols", () => {
  it("draws every symbol an item may name, and carries no other", () => {
    expect(Object.keys(tileSymbols).sort()).toEqual([...symbolNames].sort());
    for (const symbol of Object.values(tileSymbols)) expect(symbol).toBeTruthy();
  });
});
