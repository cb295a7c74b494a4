import Lock from "lucide-react/icons/lock";
import LogOut from "lucide-react/icons/log-out";
import Settings from "lucide-react/icons/settings";
import Users from "lucide-react/icons/users";
import Vault from "lucide-react/icons/vault";
import WandSparkles from "lucide-react/icons/wand-sparkles";
import type { ReactNode } from "react";
import type { DisplaySettings } from "../screens/types";
import { fill, type Strings } from "../text";
import type { Tab } from "./choice";
import { Brand, LanguageToggle, RunnerLines, ThemeToggle } from "./parts";
import type { RunnerState } from "./runner";
import type { UpdateOffer } from "./timers";

const tabIcons = { vault: Vault, generator: WandSparkles, teams: Users, settings: Settings } as const;

interface Props {
  readonly strings: Strings;
  readonly display: DisplaySettings;
  readonly runner: RunnerState;
  readonly email: string | null;
  readonly offline: boolean;
  readonly update: UpdateOffer | null;
  readonly tabs: readonly Tab[];
  readonly tab: Tab;
  readonly onTab: (tab: Tab) => void;
  readonly onLock: () => void;
  readonly onSignOut: () => void;
  readonly children: ReactNode;
}

function TabList({
  strings,
  tabs,
  tab,
  onTab,
  className,
}: Pick<Props, "strings" | "tabs" | "tab" | "onTab"> & {
  readonly className: string;
}) {
  return (
    <nav className={className} aria-label={strings.navLabel}>
      <ul>
        {tabs.map((name) => {
          const Icon = tabIcons[name];
          return (
            <li key={name}>
              <button
                type="button"
                className={name === tab ? "nav-item current" : "nav-item"}
                aria-current={name === tab ? "page" : undefined}
                onClick={() => {
                  onTab(name);
                }}
              >
                <Icon aria-hidden="true" />
                <span>{strings.tabs[name]}</span>
              </button>
            </li>
          );
        })}
      </ul>
    </nav>
  );
}

/** The unlocked layout: side bar on wide windows, header and bottom tab bar on narrow ones. */
export function AppLayout(props: Props) {
  const { strings, display, runner, email, offline, update, onLock, onSignOut, onTab, children } = props;
  return (
    <div className="app-layout">
      <aside className="side-bar">
        <Brand strings={strings} company />
        <TabList {...props} className="side-nav" />
        <div className="side-bottom">
          <div className="account-block">
            <span className="badge-round" aria-hidden="true">
              {(email ?? "?").charAt(0).toUpperCase()}
            </span>
            <div className="account-text">
              <div className="account-label">{strings.account}</div>
              <div className="account-email ltr-value" dir="ltr">
                {email ?? ""}
              </div>
            </div>
          </div>
          <div className="toggle-row">
            <LanguageToggle strings={strings} display={display} />
            <ThemeToggle strings={strings} display={display} />
          </div>
          <button type="button" className="button outline wide" onClick={onLock}>
            <Lock aria-hidden="true" />
            {strings.lockNow}
          </button>
          <button type="button" className="button outline wide sign-out" onClick={onSignOut} disabled={runner.busy}>
            <LogOut aria-hidden="true" className="mirror" />
            {strings.signOut}
          </button>
        </div>
      </aside>
      <header className="narrow-header">
        <Brand strings={strings} company={false} />
        <div className="narrow-actions">
          <ThemeToggle strings={strings} display={display} />
          <button type="button" className="button ghost icon" aria-label={strings.lockNow} onClick={onLock}>
            <Lock aria-hidden="true" />
          </button>
        </div>
      </header>
      <div className="app-content">
        {offline && <p className="banner offline-banner">{strings.offlineBanner}</p>}
        {update !== null && (
          <div className="banner update-banner" role="status">
            <span>{fill(strings.updateBanner, { version: `\u2066${update.version}\u2069` })}</span>
            <button
              type="button"
              className="button primary small"
              onClick={() => {
                onTab("settings");
              }}
            >
              {strings.updateOpen}
            </button>
          </div>
        )}
        <RunnerLines strings={strings} runner={runner} />
        <main className="tab-content">{children}</main>
      </div>
      <TabList {...props} className="bottom-tabs" />
    </div>
  );
}
