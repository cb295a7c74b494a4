// The item view's two-step code: a fresh code, its last seconds, and a secret that gives no code. The
// page's clock is held still so the pictures show fixed codes.
import type { ScriptedItem, ScriptedVault } from "../../../frontend/test-support/scripted-session";
import type { CatalogueState } from "../state";
import { byText, click, personalItems, unlocked, until } from "./vault";

/** RFC 6238's SHA-1 seed, "12345678901234567890", in base32. */
export const rfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

const withSecrets = (secrets: Readonly<Record<string, string>>): ScriptedVault => ({
  items: personalItems.map((item): ScriptedItem =>
    item.data.name in secrets ? { ...item, data: { ...item.data, totpSecret: secrets[item.data.name] } } : item,
  ),
});

/** Google with a code (spaced, lower case, as people paste it); GitHub with a secret for counted codes. */
export const totpVault = withSecrets({
  Google: rfcSecret.toLowerCase().replace(/(.{4})/g, "$1 "),
  GitHub: `otpauth://hotp/GitHub:sara-ahmed?secret=${rfcSecret}&counter=3`,
});

const holdClock = (unixSeconds: number) => {
  Date.now = () => unixSeconds * 1000;
};

const totpState = (state: string, item: string, unixSeconds: number, focusCopy = false): CatalogueState => ({
  screen: "vault",
  state,
  script: { status: unlocked, vault: totpVault },
  act: async () => {
    holdClock(unixSeconds);
    await click(() => byText("button.item-open", item));
    await until(() => document.querySelector(".totp-countdown, .totp-unreadable"));
    // Once the code is drawn, after the panel has placed its own first focus, so the ring shows on Copy.
    if (focusCopy) document.querySelector<HTMLElement>(".totp-field button")?.focus();
  },
});

export const states: readonly CatalogueState[] = [
  // 21 s left of "081804": the leading zero stays.
  totpState("totp-code", "Google", 1111111089, true),
  totpState("totp-ending", "Google", 1111111106),
  totpState("totp-unreadable", "GitHub", 1111111089),
];
