// The program's page as a plain browser gets it, with its session reachable by the test for the steps that
// belong to screens outside the one under test (turning on a second factor, setting up a PIN).
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { confirmTotp, startTotpSetup } from "../../../../frontend/api/account";
import { browserStorage, buildVaultSession, offlineCopySetting, type VaultSession } from "../../../../frontend/session";
import { Shell, type ShellDeps } from "../../../../frontend/ui/shell/Shell";

declare global {
  interface Window {
    testVault?: {
      session: () => VaultSession | null;
      startTotpSetup: typeof startTotpSetup;
      confirmTotp: typeof confirmTotp;
    };
  }
}

const storage = browserStorage();
let session: VaultSession | null = null;
window.testVault = { session: () => session, startTotpSetup, confirmTotp };
const deps: ShellDeps = {
  createSession: () => {
    session = buildVaultSession(offlineCopySetting(storage), { host: null });
    return session;
  },
  host: null,
  storage,
  systemLanguage: () => navigator.language,
  colorScheme: window.matchMedia("(prefers-color-scheme: dark)"),
  eventTarget: window,
  now: () => Date.now(),
};
const element = document.getElementById("root");
if (element !== null)
  createRoot(element).render(
    <StrictMode>
      <Shell deps={deps} />
    </StrictMode>,
  );
