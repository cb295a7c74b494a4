// The catalogue page: ?state=<screen-state>&lang=ar|en&theme=light|dark renders that state with the real shell.
import "../../../frontend/assets/app.css";
import { createRoot } from "react-dom/client";
import { scriptedSession } from "../../../frontend/test-support/scripted-session";
import { Shell, type ShellDeps } from "../../../frontend/ui/shell/Shell";
import { stateName, type CatalogueState } from "../state";

const modules = import.meta.glob<{ states: readonly CatalogueState[] }>("../states/*.tsx", { eager: true });
const states = Object.values(modules).flatMap((module) => module.states);

declare global {
  interface Window {
    catalogueStates?: string[];
    /** Resolves once the state's played input is done. */
    catalogueSettled?: Promise<void>;
    catalogueReady?: boolean;
  }
}
window.catalogueStates = states.map(stateName);

const query = new URLSearchParams(location.search);
const entry = states.find((candidate) => stateName(candidate) === query.get("state"));
const element = document.getElementById("root");
if (entry !== undefined && element !== null) {
  // The page's own storage, emptied per visit: screens that read their settings from the browser's storage
  // (the generator's options, the vault's sort) see the state's entries too.
  const storage = window.localStorage;
  storage.clear();
  const entries: Record<string, string> = {
    "nuvrel.language": query.get("lang") ?? "ar",
    "nuvrel.theme": query.get("theme") ?? "light",
    ...(entry.onboarded === false ? {} : { "nuvrel.onboarded": "1" }),
    ...entry.storage,
  };
  for (const [key, value] of Object.entries(entries)) storage.setItem(key, value);
  const deps: ShellDeps = {
    createSession: () => scriptedSession(entry.script),
    host: entry.host ?? null,
    storage,
    systemLanguage: () => "ar",
    colorScheme: null,
    eventTarget: window,
    now: () => Date.now(),
    platform: "linux",
    ...(entry.initial === undefined ? {} : { initial: entry.initial }),
  };
  createRoot(element).render(<Shell deps={deps} />);
  const steps = entry.play ?? entry.act;
  window.catalogueSettled = steps === undefined ? Promise.resolve() : steps(element);
  const focus = entry.focus;
  if (focus !== undefined) {
    const started = Date.now();
    const focusWhenDrawn = () => {
      // The first match that is shown: the wide and narrow layouts both exist, one of them hidden.
      const control = [...document.querySelectorAll<HTMLElement>(focus)].find((c) => c.getClientRects().length > 0);
      if (control !== undefined) control.focus();
      else if (Date.now() - started < 5000) requestAnimationFrame(focusWhenDrawn);
    };
    requestAnimationFrame(focusWhenDrawn);
  }
  if (entry.prepare !== undefined) {
    window.catalogueReady = false;
    const settle = () => {
      window.catalogueReady = true;
    };
    entry.prepare().then(settle, settle);
  }
}
