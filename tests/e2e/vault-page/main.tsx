// The program's page with a real session in the browser and a stand-in host that records what the screens
// copy, so a test sees that copying goes through the host and not the browser's clipboard.
import "../../../frontend/assets/app.css";
import { createRoot } from "react-dom/client";
import { browserStorage, buildVaultSession, offlineCopySetting, type Host } from "../../../frontend/session";
import { Shell, type ShellDeps } from "../../../frontend/ui/shell/Shell";

declare global {
  interface Window {
    vaultPage?: { readonly copied: string[]; readonly saved: { name: string; bytes: number[] }[] };
  }
}

const copied: string[] = [];
// What the save dialog would have written: the test reads it back.
const saved: { name: string; bytes: number[] }[] = [];
window.vaultPage = { copied, saved };

const refused = () => Promise.resolve({ ok: false as const, error: "not in this page" });
const done = () => Promise.resolve({ ok: true as const, value: null });
const host: Host = {
  storeGet: refused,
  storeSet: refused,
  storeDelete: refused,
  cacheRead: refused,
  cacheWrite: refused,
  cacheDelete: refused,
  clipboardCopy: (text) => {
    copied.push(text);
    return done();
  },
  openSettingsPage: refused,
  openLegalPage: refused,
  trayLabels: done,
  shortcutTrigger: refused,
  helloAvailable: refused,
  helloCreate: refused,
  helloSign: refused,
  updateCheck: done,
  updateInstall: refused,
  kdfArgon2id: refused,
  fileSave: (name, bytes) => {
    saved.push({ name, bytes: Array.from(bytes) });
    return Promise.resolve({ ok: true as const, value: `/saved/${name}` });
  },
  listen: () => () => undefined,
  http: () => Promise.reject(new Error("the session talks to the service itself")),
};

const storage = browserStorage();
const deps: ShellDeps = {
  createSession: () => buildVaultSession(offlineCopySetting(storage), { host: null }),
  host,
  storage,
  systemLanguage: () => navigator.language,
  colorScheme: window.matchMedia("(prefers-color-scheme: dark)"),
  eventTarget: window,
  now: () => Date.now(),
  platform: "linux",
};
const element = document.getElementById("root");
if (element !== null) createRoot(element).render(<Shell deps={deps} />);
