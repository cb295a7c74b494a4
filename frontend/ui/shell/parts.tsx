// Small pieces every layout shares: the logo, the brand, the toggles and the runner's lines.
import Moon from "lucide-react/icons/moon";
import Sun from "lucide-react/icons/sun";
import type { DisplaySettings } from "../screens/types";
import { errorText, type Strings } from "../text";
import type { RunnerState } from "./runner";

/** The logo drawn from its geometry on a 32 × 32 grid. */
export function Logo() {
  return (
    <svg className="logo" viewBox="0 0 32 32" aria-hidden="true" focusable="false">
      <rect width="32" height="32" rx="9" fill="#047857" />
      <path d="M0 9a9 9 0 0 1 9-9h14a9 9 0 0 1 9 9v7H0z" fill="#059669" />
      <path d="M8.5 6.5H23.5L17.4 14V24.6A1.4 1.4 0 0 1 14.6 24.6V14Z" fill="#fff" />
      <circle cx="16" cy="9.4" r="1.7" fill="#047857" />
    </svg>
  );
}

export function Brand({ strings, company }: { readonly strings: Strings; readonly company: boolean }) {
  return (
    <div className="brand">
      <Logo />
      <div>
        <div className="brand-name" lang="en" dir="ltr">
          Nuvrel
        </div>
        {company && <div className="brand-company">{strings.byTolvane}</div>}
      </div>
    </div>
  );
}

export function LanguageToggle({ strings, display }: { readonly strings: Strings; readonly display: DisplaySettings }) {
  // The language being drawn, not the document's: the document takes the new language only after this draw.
  const arabic = display.shownLanguage === "ar";
  return (
    <button
      type="button"
      className="button ghost small"
      aria-label={strings.languageToggle}
      onClick={() => {
        display.setLanguage(arabic ? "en" : "ar");
      }}
    >
      <span lang={arabic ? "en" : "ar"}>{arabic ? "English" : "العربية"}</span>
    </button>
  );
}

export function ThemeToggle({ strings, display }: { readonly strings: Strings; readonly display: DisplaySettings }) {
  return (
    <button
      type="button"
      className="button ghost icon"
      aria-label={strings.themeToggle}
      title={strings.themeToggle}
      onClick={() => {
        display.setTheme(display.dark ? "light" : "dark");
      }}
    >
      {display.dark ? <Sun aria-hidden="true" /> : <Moon aria-hidden="true" />}
    </button>
  );
}

/** The error line (alert) and the success line; both take no space when empty. */
export function RunnerLines({ strings, runner }: { readonly strings: Strings; readonly runner: RunnerState }) {
  return (
    <>
      <p className="line error-line" role="alert">
        {runner.error === null ? "" : errorText(strings, runner.error)}
      </p>
      <p className="line success-line" role="status">
        {runner.success ?? ""}
      </p>
    </>
  );
}

export function LoadingScreen({ strings }: { readonly strings: Strings }) {
  return (
    <main className="loading-screen" aria-busy="true">
      <Brand strings={strings} company />
      <p className="loading-text" role="status">
        {strings.loading}
      </p>
    </main>
  );
}
