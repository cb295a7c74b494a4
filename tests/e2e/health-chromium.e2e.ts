// The Health view in Chromium against the reference service: three logins saved on another device share
// one password; changing it on one of them from the Health view shrinks the group without a reload, the
// other device reads when the password changed, and an ignored finding leaves the counts until shown again.
import { describe, expect, it } from "vitest";
import { fill, stringsFor } from "../../frontend/ui/text";
import { openForTheFile } from "./support/for-the-file";
import { login, openVaultPage } from "./support/fresh-account";

const email = `health-${String(Date.now())}@example.test`;
const password = "amber valley 93 lantern";
const account = { email, password };
const shared = "Quiet-Harbour-Lamp-58";
const s = stringsFor("en", "linux");

const vault = openForTheFile(() =>
  openVaultPage(
    account,
    ["Alpha mail", "Beta shop", "Gamma forum"].map((name) =>
      login({ name, username: "sara", password: shared, url: "https://a.test" }),
    ),
  ),
);

const count = (finding: "weak" | "reused" | "old" | "unsafe_address") =>
  vault.page.locator(`.health-count.finding-${finding} .health-count-number`).textContent();
// Each row's buttons are told apart by the item they act on (and the finding), not only by their text.
const changeButton = (name: string) =>
  vault.page.getByRole("button", { name: fill(s.health.changePasswordFor, { name }), exact: true });
const ignoreButton = (name: string, ignored = false) =>
  vault.page.getByRole("button", {
    name: fill(ignored ? s.health.unignoreFor : s.health.ignoreFor, { name, finding: s.health.kinds.reused }),
    exact: true,
  });
const reasons = () => vault.page.locator(".health-row").evaluateAll((rows) => rows.map((row) => row.textContent));

describe("the Health view in Chromium", { timeout: 180_000 }, () => {
  it("shrinks a reuse group when one of its passwords is changed, and ignores a finding until shown again", async () => {
    await vault.page.getByRole("button", { name: s.sectionsHealth, exact: true }).click();
    await expect.poll(() => count("reused"), { timeout: 60_000 }).toBe("3");
    expect(await vault.page.getByText("The same password is used by 2 other items.").count()).toBe(3);
    for (const name of ["Alpha mail", "Beta shop", "Gamma forum"]) {
      expect(await changeButton(name).count(), name).toBe(1);
      expect(await ignoreButton(name).count(), name).toBe(1);
    }

    await changeButton("Alpha mail").click();
    const editor = vault.page.getByRole("dialog", { name: s.edit });
    // The editor opens with a new password shown in place of the reused one.
    const field = editor.getByLabel(s.fields.password, { exact: true });
    await expect.poll(() => field.inputValue()).not.toBe(shared);
    expect(await field.evaluate((input) => input === document.activeElement)).toBe(true);
    await editor.getByRole("button", { name: s.save, exact: true }).click();
    const view = vault.page.getByRole("dialog", { name: "Alpha mail" });
    await view.getByText(s.saved).waitFor({ timeout: 60_000 });
    await view.getByRole("button", { name: s.close }).click();

    await expect.poll(() => count("reused"), { timeout: 60_000 }).toBe("2");
    expect(await vault.page.getByText("The same password is used by one other item.").count()).toBe(2);
    expect((await reasons()).join()).not.toContain("Alpha mail");

    // The other device reads when the password changed, and a save of its own that leaves the
    // password alone keeps that date.
    await vault.other.sync(true);
    const id = (await vault.other.items()).find((item) => item.name === "Alpha mail")?.id ?? "";
    const changed = await vault.other.item(id);
    const changedAt = changed?.data.passwordChangedAt;
    expect(typeof changedAt === "string" && Date.now() - Date.parse(changedAt)).toBeLessThan(600_000);
    if (changed === null) throw new Error("the changed item is missing");
    expect(
      await vault.other.saveItem(id, { ...changed.data, notes: "from the other device" }, changed.version),
    ).toEqual({
      ok: true,
      id,
    });
    expect((await vault.other.item(id))?.data.passwordChangedAt).toBe(changedAt);

    // Ignoring one of the two leaves the other still reused with it; the ignored one shows only on request.
    const beta = vault.page.locator(".health-row", { hasText: "Beta shop" });
    await ignoreButton("Beta shop").click();
    await expect.poll(() => count("reused"), { timeout: 60_000 }).toBe("1");
    expect((await reasons()).join()).not.toContain("Beta shop");
    await vault.page.getByLabel(s.health.showIgnored).check();
    await expect.poll(async () => (await reasons()).join()).toContain("Beta shop");
    await beta.getByText(s.health.ignored, { exact: true }).waitFor();
    await ignoreButton("Beta shop", true).click();
    await expect.poll(() => count("reused"), { timeout: 60_000 }).toBe("2");
  });
});
