import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { browserStorage, buildVaultSession, offlineCopySetting, pageHost } from "./session";
import { Shell, type ShellDeps } from "./ui/shell/Shell";

const storage = browserStorage();
const host = pageHost();
const deps: ShellDeps = {
  // Argon2 is prepared by the session when it first derives a key, never here.
  createSession: () => buildVaultSession(offlineCopySetting(storage), { host }),
  host,
  storage,
  systemLanguage: () => navigator.language,
  colorScheme: window.matchMedia("(prefers-color-scheme: dark)"),
  eventTarget: window,
  now: () => Date.now(),
};

const element = document.getElementById("root");
if (element !== null) {
  createRoot(element).render(
    <StrictMode>
      <Shell deps={deps} />
    </StrictMode>,
  );
}
