// The Vault tab's Health view: a healthy vault, each finding, ignored findings shown (scrolled to the
// list's end, where the long name, the address findings and the ignored one are), and "Change password"
// opening the editor with a new password.
import type { ItemPayload } from "../../../frontend/crypto/items";
import type { ScriptedItem, ScriptedVault } from "../../../frontend/test-support/scripted-session";
import type { CatalogueState } from "../state";
import { click, unlocked, until } from "./vault";

let serial = 0;
function login(fields: Partial<ItemPayload> & { name: string }, updatedAt = "2026-12-01T08:00:00Z"): ScriptedItem {
  serial += 1;
  const id = `00000000-0000-4000-9000-${String(serial).padStart(12, "0")}`;
  const data = { kind: "login", username: "sara.ahmed@example.com", url: "", ...fields };
  return { id, data, version: 2, vault: null, editable: true, updatedAt };
}

const reused = "Sunny-Bridge-2024";
const healthy: ScriptedVault = {
  items: [
    login({ name: "Google", password: "kT9#vQ2!mZ8wLp4$", url: "https://accounts.google.com" }),
    login({ name: "Visa", kind: "card", number: "4111111111111111", pin: "1234" }),
  ],
};
const findings: ScriptedVault = {
  items: [
    ...healthy.items,
    login({ name: "Bank portal", password: "letmein", url: "https://bank.example.com" }),
    login({ name: "Travel club", password: reused, url: "https://travel.example.com" }),
    login({ name: "نادي القراءة", password: reused, url: "https://books.example.com" }),
    login({ name: "Sports shop", password: reused, url: "https://shop.example.com" }),
    login(
      {
        name: "Old forum with a long name that goes on past the width of its row",
        password: "Gx7#qP!m2Vz9@rT4",
        passwordChangedAt: "2024-05-01T10:00:00.000Z",
      },
      "2026-11-01T08:00:00Z",
    ),
    login({ name: "Home router", password: "Rw8$kL2#pQ9!zX4m", url: "http://192.168.1.1" }),
    login({
      name: "Office printer",
      password: "Hn4@vB7!cX2#mK9q",
      url: "http://printer.example.com",
      healthIgnored: ["unsafe_address"],
    }),
  ],
};

const healthChip = () => document.querySelectorAll<HTMLElement>(".section-bar button.chip")[2];

const healthState = (state: string, vault: ScriptedVault, act?: CatalogueState["act"]): CatalogueState => ({
  screen: "vault",
  state: `health-${state}`,
  script: { status: unlocked, vault },
  act: async (root) => {
    await click(healthChip);
    await until(() => document.querySelector(".health-counts"));
    await act?.(root);
  },
});

export const states: readonly CatalogueState[] = [
  healthState("none", healthy),
  healthState("findings", findings),
  healthState("ignored-shown", findings, async () => {
    await click(() => document.querySelector<HTMLElement>(".health-show-ignored input"));
    const ignored = await until(() => document.querySelector<HTMLElement>(".health-finding.ignored"));
    ignored.scrollIntoView({ block: "end" });
  }),
  healthState("change-password", findings, async () => {
    await click(() => document.querySelector<HTMLElement>(".health-row .button.primary"));
    await until(() => document.querySelector(".editor-input.mono"));
  }),
];
