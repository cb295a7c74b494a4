import Check from "lucide-react/icons/check";
import type { ReactNode } from "react";
import { buildConfig } from "../../config";
import type { DisplaySettings } from "../screens/types";
import type { Strings } from "../text";
import { Brand, LanguageToggle, RunnerLines, ThemeToggle } from "./parts";
import type { RunnerState } from "./runner";

interface Props {
  readonly strings: Strings;
  readonly display: DisplaySettings;
  readonly runner: RunnerState;
  readonly children: ReactNode;
}

/** Sign-in, sign-up, second step and unlock: the brand panel on wide windows, the form column always. */
export function SignedOutLayout({ strings, display, runner, children }: Props) {
  return (
    <div className="signed-out">
      <aside className="brand-panel">
        <Brand strings={strings} company />
        <div className="brand-panel-middle">
          <h2>{strings.panelTitle}</h2>
          <p>{strings.panelText}</p>
          <ul>
            {strings.panelPoints.map((point) => (
              <li key={point}>
                <Check aria-hidden="true" />
                {point}
              </li>
            ))}
          </ul>
        </div>
        <p className="brand-line">{strings.brandLine}</p>
      </aside>
      <div className="form-column">
        <header className="form-header">
          <LanguageToggle strings={strings} display={display} />
          <ThemeToggle strings={strings} display={display} />
        </header>
        <main className="form-main">
          <div className="narrow-brand">
            <Brand strings={strings} company={false} />
          </div>
          <div className="form-body">
            {children}
            <p className="line busy-line" role="status">
              {runner.busy ? strings.working : ""}
            </p>
            <RunnerLines strings={strings} runner={runner} />
          </div>
        </main>
        <footer className="form-footer" dir="ltr" lang="en">
          Nuvrel {buildConfig.version}
        </footer>
      </div>
    </div>
  );
}
