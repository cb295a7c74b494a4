// The Teams tab's states: every shared vault with its items, read-only and editable, the search typed on
// the Vault tab, and a read-only item.
import type { CatalogueState } from "../state";
import { byText, click, sharedVault, type, unlocked, until } from "./vault";

const teamsState = (state: string, act?: CatalogueState["act"]): CatalogueState => ({
  screen: "teams",
  state,
  script: { status: unlocked, vault: sharedVault, sharedVaults: 3 },
  initial: { tab: "teams", sharedVaults: 3 },
  ...(act === undefined ? {} : { act }),
});

const teamsTab = () => byText(".side-nav .nav-item", "Teams") ?? byText(".side-nav .nav-item", "الفرق");

export const states: readonly CatalogueState[] = [
  teamsState("list"),
  teamsState("search", async () => {
    await click(() => byText(".side-nav .nav-item", "Vault") ?? byText(".side-nav .nav-item", "الخزنة"));
    await type(() => document.querySelector<HTMLInputElement>('input[type="search"]'), "netflix");
    await click(teamsTab);
    await until(() => document.querySelector(".teams-tab .item-open"));
  }),
  teamsState("read-only-item", async () => {
    await click(() => byText("button.item-open", "Netflix"));
    await until(() => document.querySelector(".item-view .notice-box"));
  }),
  teamsState("editable-item", async () => {
    await click(() => byText("button.item-open", "Printer admin"));
    await until(() => document.querySelector(".item-view .item-actions"));
  }),
];
