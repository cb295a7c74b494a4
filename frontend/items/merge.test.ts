import { describe, expect, it } from "vitest";
import { mergeValueText, mergeVersions, newItemFields, planMerge, type ItemFields, type MergedField } from "./index";

const base: ItemFields = {
  ...newItemFields("login"),
  name: "Mail",
  username: "me@example.com",
  password: "old",
  url: "https://mail.example.com",
};

describe("three-way merge", () => {
  it.each([
    // [what mine changes, what theirs changes, asked, automatic choices]
    ["different fields", { notes: "mine" }, { url: "https://new" }, [], { notes: "mine", url: "theirs" }],
    ["both the password", { password: "a" }, { password: "b" }, ["password"], { password: "mine" }],
    ["the same value", { password: "same" }, { password: "same" }, [], {}],
    ["only mine", { favorite: true, importance: "sensitive" }, {}, [], { favorite: "mine", importance: "mine" }],
    ["only theirs", {}, { name: "Post" }, [], { name: "theirs" }],
    ["mine back to base", { notes: "" }, { notes: "theirs" }, [], { notes: "theirs" }],
  ] as const)("%s", (_, mineChanges, theirChanges, asked, decided) => {
    const plan = planMerge(base, { ...base, ...mineChanges }, { ...base, ...theirChanges });
    expect(plan.asked).toEqual(asked);
    expect(Object.fromEntries(plan.decided)).toEqual(decided);
  });

  it("never merges the kind or the review flag: the merged version keeps theirs", () => {
    const mine = { ...base, kind: "card" as const, needsReview: false, category: "finance" };
    const theirs = { ...base, needsReview: true };
    const plan = planMerge(base, mine, theirs);
    expect(plan.asked).toEqual([]);
    expect([...plan.decided.keys()]).toEqual(["category"]);
    const merged = mergeVersions(plan, mine, theirs);
    expect(merged.ok && merged.payload).toMatchObject({ kind: "login", needsReview: true, category: "finance" });
  });

  it("different fields merge into one version holding both changes, over their stored payload", () => {
    const mine = { ...base, notes: "my note" };
    const theirsStored = { ...base, url: "https://other", extra: [1] };
    const plan = planMerge(base, mine, theirsStored);
    const merged = mergeVersions(plan, mine, theirsStored);
    expect(merged).toEqual({ ok: true, payload: { ...base, notes: "my note", url: "https://other", extra: [1] } });
  });

  it("an asked password follows the choice and keeps mine's other changes", () => {
    const mine = { ...base, password: "mine", notes: "my note" };
    const theirs = { ...base, password: "theirs" };
    const plan = planMerge(base, mine, theirs);
    expect(plan.asked).toEqual(["password"]);
    const pick = (choice: "mine" | "theirs") =>
      mergeVersions(plan, mine, theirs, new Map<MergedField, "mine" | "theirs">([["password", choice]]));
    expect(pick("theirs")).toMatchObject({ ok: true, payload: { password: "theirs", notes: "my note" } });
    expect(pick("mine")).toMatchObject({ ok: true, payload: { password: "mine", notes: "my note" } });
    expect(mergeVersions(plan, mine, theirs)).toMatchObject({ ok: true, payload: { password: "mine" } });
  });

  it.each([
    ["mine", "now"],
    ["theirs", "2021-04-01T00:00:00.000Z"],
  ] as const)("keeping %s password gives its change date", (choice, expected) => {
    const now = new Date("2026-12-18T06:00:00.000Z");
    const mine = { ...base, password: "mine" };
    const theirs = { ...base, password: "theirs", passwordChangedAt: "2021-04-01T00:00:00.000Z" };
    const plan = planMerge(base, mine, theirs);
    const merged = mergeVersions(plan, mine, theirs, new Map([["password", choice]]), now);
    expect(merged.ok && merged.payload.passwordChangedAt).toBe(expected === "now" ? now.toISOString() : expected);
  });

  it("an unreadable version of theirs asks every difference; a merge that breaks a rule fails", () => {
    const mine = { ...base, notes: "x" };
    const plan = planMerge(base, mine, { name: "Mail", kind: 7 });
    expect(plan.asked).toEqual(["username", "password", "url", "notes"]);
    expect(mergeVersions(plan, mine, { name: "Mail", kind: 7 })).toMatchObject({
      ok: true,
      payload: { ...mine, kind: "login" },
    });
    const broken = planMerge(base, { ...base, cvv: "123456789" }, base);
    expect(mergeVersions(broken, { ...base, cvv: "123456789" }, base)).toEqual({ ok: false });
  });

  it.each([
    ["favorite", true, false, "✓"],
    ["favorite", false, false, "—"],
    ["notes", "", false, "—"],
    ["importance", "very_important", false, "very_important"],
    ["password", "hunter2", false, "••••••••"],
    ["password", "hunter2", true, "hunter2"],
    ["totpSecret", "", false, "••••••••"],
    ["username", "me", false, "me"],
  ] as const)("%s %j (revealed %s) shows as %j", (field, value, reveal, shown) => {
    expect(mergeValueText(field, value, reveal)).toBe(shown);
  });
});
