// The Vault tab in Chromium against the reference service: items saved on the user's other device are in the
// list after signing in, one added on the page is read there, a search by host finds its login, and copying
// a password from the item view goes through the host.
import { describe, expect, it } from "vitest";
import { stringsFor } from "../../frontend/ui/text";
import { openForTheFile } from "./support/for-the-file";
import { login, openVaultPage } from "./support/fresh-account";

const email = `vault-${String(Date.now())}@example.test`;
const password = "amber valley 93 lantern";
const account = { email, password };
const s = stringsFor("en", "linux");

const vault = openForTheFile(() =>
  openVaultPage(account, [
    login({
      name: "Code hosting",
      username: "sara",
      password: "s3cret-Pass!",
      url: "https://git.example-host.test/login",
    }),
    login({ name: "Bookshop", username: "reader", password: "b00ks", url: "https://books.test" }),
  ]),
);

// By class: while the side panel is open the rest of the page is hidden from the accessibility tree.
const listNames = () => vault.page.locator("table.item-table button.item-open").allTextContents();

describe("vault tab in Chromium", { timeout: 120_000 }, () => {
  it("lists the other device's items, and an item added here reaches the other device", async () => {
    await expect.poll(listNames, { timeout: 60_000 }).toEqual(["Bookshop", "Code hosting"]);

    await vault.page.getByRole("button", { name: s.add, exact: true }).click();
    const editor = vault.page.getByRole("dialog", { name: s.add });
    for (const [label, value] of [
      ["Name", "Travel agent"],
      ["Username or email", "sara@travel.test"],
      ["Password", "tr4vel!"],
      ["Website address", "https://travel.test"],
    ] as const)
      await editor.getByLabel(label, { exact: true }).fill(value);
    await editor.getByRole("button", { name: s.save, exact: true }).click();

    // The panel turns into the saved item's view and the list holds it.
    const view = vault.page.getByRole("dialog", { name: "Travel agent" });
    await view.getByText(s.saved).waitFor({ timeout: 60_000 });
    await expect.poll(listNames).toContain("Travel agent");
    await view.getByRole("button", { name: s.close }).click();

    await vault.other.sync(true);
    expect((await vault.other.items()).map((item) => item.name)).toContain("Travel agent");
  });

  it("finds a login by part of its host, and copies its password through the host", async () => {
    const search = vault.page.getByRole("searchbox", { name: s.searchLabel });
    await search.fill("example-host");
    await expect.poll(listNames).toEqual(["Code hosting"]);

    await vault.page.getByRole("button", { name: "Code hosting", exact: true }).click();
    const view = vault.page.getByRole("dialog", { name: "Code hosting" });
    await view.getByRole("button", { name: `${s.copy} ${s.fields.password}` }).click();
    await view.getByText(/^Copied\./).waitFor();
    expect(await vault.page.evaluate(() => window.vaultPage?.copied)).toEqual(["s3cret-Pass!"]);
  });
});
