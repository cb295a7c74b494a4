// The cards about this computer and the account-wide saving switches: PIN, display, updates, the platform
// authenticator, automatic saving, the offline copy and the closing card with sign-out.
import { useEffect, useId, useState } from "react";
import { browserStorage, offlineCopySetting, type FontSize, type Language, type Theme } from "../../../session";
import { buildConfig } from "../../../config";
import { fill } from "../../text";
import { useHelloAvailable } from "../hello-available";
import { useSecretInput } from "../secret-input";
import type { TabScreenProps } from "../types";
import { Card, CardForm, SecretField } from "./parts";
import { nextUpdateState, pinDigits, type UpdateEvent, type UpdateState } from "./rules";

type Props = Pick<
  TabScreenProps,
  "session" | "status" | "strings" | "display" | "run" | "runner" | "host" | "update" | "showStatus"
>;

export function PinCard({ session, status, strings, run, runner }: Props) {
  const password = useSecretInput();
  const pin = useSecretInput({ filter: pinDigits });
  const repeat = useSecretInput({ filter: pinDigits });
  const [mismatch, setMismatch] = useState(false);
  if (status.pin) {
    return (
      <Card title={strings.pinTitle}>
        <p>{strings.pinOn}</p>
        <button
          type="button"
          className="button outline"
          disabled={runner.busy}
          onClick={() => void run(() => session.disablePin(), strings.pinDisabled)}
        >
          {strings.pinDisable}
        </button>
      </Card>
    );
  }
  const submit = () => {
    // Two different PINs keep all three fields for correcting; matching ones leave them at once.
    if (pin.peek() !== repeat.peek()) {
      setMismatch(true);
      return;
    }
    const typed = password.take();
    const chosen = pin.take();
    repeat.clear();
    setMismatch(false);
    void run(() => session.setupPin(typed, chosen), strings.pinEnabled);
  };
  const pinProps = { inputMode: "numeric", autoComplete: "off", mono: true, maxLength: 4 } as const;
  return (
    <Card title={strings.pinTitle} description={strings.pinOff}>
      <CardForm onSubmit={submit}>
        <SecretField label={strings.master} autoComplete="current-password" secret={password} />
        <SecretField label={strings.pinNew} {...pinProps} secret={pin} />
        <SecretField label={strings.pinRepeat} {...pinProps} secret={repeat} />
        <p className="line error-line" role="alert">
          {mismatch ? strings.pinMismatch : ""}
        </p>
        <div className="settings-actions">
          <button
            type="submit"
            className="button primary"
            disabled={runner.busy || password.length === 0 || pin.length < 4 || repeat.length < 4}
          >
            {strings.pinEnable}
          </button>
        </div>
      </CardForm>
    </Card>
  );
}

const fontSizes: readonly FontSize[] = ["small", "default", "large", "larger"];
const sampleSizes: Readonly<Record<FontSize, string>> = {
  small: "0.875rem",
  default: "1rem",
  large: "1.125rem",
  larger: "1.25rem",
};

export function DisplayCard({ strings, display }: Props) {
  return (
    <Card title={strings.displayTitle}>
      <div className="settings-field">
        <label htmlFor="settings-language">{strings.languageLabel}</label>
        <select
          id="settings-language"
          value={display.language}
          onChange={(event) => {
            display.setLanguage(event.target.value as Language);
          }}
        >
          <option value="auto">{strings.languageAuto}</option>
          <option value="ar" lang="ar">
            العربية
          </option>
          <option value="en" lang="en">
            English
          </option>
        </select>
      </div>
      <div className="settings-field">
        <label htmlFor="settings-theme">{strings.themeLabel}</label>
        <select
          id="settings-theme"
          value={display.theme}
          onChange={(event) => {
            display.setTheme(event.target.value as Theme);
          }}
        >
          <option value="system">{strings.themeSystem}</option>
          <option value="light">{strings.themeLight}</option>
          <option value="dark">{strings.themeDark}</option>
        </select>
      </div>
      <h3 className="settings-subtitle">{strings.fontSizeTitle}</h3>
      <p className="settings-card-desc">{strings.fontSizeDesc}</p>
      <div className="font-size-choices" role="radiogroup" aria-label={strings.fontSizeTitle}>
        {fontSizes.map((size) => (
          <label key={size} className={size === display.fontSize ? "font-size-choice chosen" : "font-size-choice"}>
            <input
              type="radio"
              name="settings-font-size"
              value={size}
              checked={size === display.fontSize}
              onChange={() => {
                display.setFontSize(size);
              }}
            />
            <span className="font-size-sample" aria-hidden="true" style={{ fontSize: sampleSizes[size] }}>
              {strings.fontSizeSample}
            </span>
            <span>{strings.fontSizes[size]}</span>
          </label>
        ))}
      </div>
    </Card>
  );
}

export function UpdatesCard({ strings, host, update }: Props) {
  const [state, setState] = useState<UpdateState>(
    update === null ? { kind: "idle" } : { kind: "available", offer: update },
  );
  if (host === null) return null;
  const move = (event: UpdateEvent) => {
    setState((current) => nextUpdateState(current, event));
  };
  const check = () => {
    move({ kind: "check" });
    void host.updateCheck().then((answer) => {
      move(answer.ok ? { kind: "checked", offer: answer.value } : { kind: "failed" });
    });
  };
  const install = () => {
    move({ kind: "install" });
    // Success ends with the host restarting the program, so only a failure comes back here.
    void host.updateInstall().then((answer) => {
      if (!answer.ok || !answer.value) move({ kind: "failed" });
    });
  };
  const checkButton = (
    <button
      type="button"
      className="button outline"
      disabled={state.kind === "checking" || state.kind === "installing"}
      onClick={check}
    >
      {state.kind === "checking" ? strings.loading : strings.checkUpdates}
    </button>
  );
  return (
    <Card title={strings.updatesTitle} id="settings-updates">
      <p>{fill(strings.currentVersion, { version: buildConfig.version })}</p>
      {state.kind === "available" ? (
        <>
          <p>{fill(strings.updateAvailable, { version: state.offer.version })}</p>
          {state.offer.notes !== null && state.offer.notes !== "" && (
            <p className="update-notes" dir="auto">
              {state.offer.notes}
            </p>
          )}
          <div className="settings-actions">
            <button type="button" className="button primary" onClick={install}>
              {strings.installUpdate}
            </button>
          </div>
        </>
      ) : (
        <div className="settings-actions">{checkButton}</div>
      )}
      <p className="line success-line" role="status">
        {state.kind === "current" ? strings.upToDate : state.kind === "installing" ? strings.updating : ""}
      </p>
      <p className="line error-line" role="alert">
        {state.kind === "failed" ? strings.updateFailed : ""}
      </p>
      <p className="settings-hint">{strings.updateSigned}</p>
    </Card>
  );
}

export function HelloCard({ session, status, strings, run, runner, host }: Props) {
  const available = useHelloAvailable(host);
  const password = useSecretInput();
  if (status.hello === true) {
    return (
      <Card title={strings.helloTitle}>
        <p>{strings.helloOn}</p>
        <button
          type="button"
          className="button outline"
          disabled={runner.busy}
          onClick={() => void run(() => session.disableHello(), strings.helloDisabled)}
        >
          {strings.helloDisable}
        </button>
      </Card>
    );
  }
  // Until the host answers, nothing: a set-up form that vanishes a moment later on Linux reads as a fault.
  if (available === null) return null;
  if (!available) {
    // Where the platform has no authenticator of its own to set up (Linux), the card has nothing to offer.
    if (strings.helloUnavailableNote === "") return null;
    return (
      <Card title={strings.helloTitle}>
        <p>{strings.helloUnavailableNote}</p>
      </Card>
    );
  }
  const submit = () => {
    const typed = password.take();
    void run(() => session.setupHello(typed), strings.helloEnabled);
  };
  return (
    <Card title={strings.helloTitle} description={strings.helloOff}>
      <CardForm onSubmit={submit}>
        <SecretField label={strings.master} autoComplete="current-password" secret={password} />
        <div className="settings-actions">
          <button type="submit" className="button primary" disabled={runner.busy || password.length === 0}>
            {strings.helloEnable}
          </button>
        </div>
      </CardForm>
    </Card>
  );
}

function Switch({
  label,
  description,
  on,
  disabled,
  onToggle,
}: {
  readonly label: string;
  readonly description: string;
  readonly on: boolean;
  readonly disabled: boolean;
  readonly onToggle: () => void;
}) {
  const labelId = useId();
  const descId = useId();
  return (
    <div className="switch-row">
      <div>
        <div id={labelId} className="switch-label">
          {label}
        </div>
        <p id={descId} className="settings-hint">
          {description}
        </p>
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-labelledby={labelId}
        aria-describedby={descId}
        className={on ? "switch on" : "switch"}
        disabled={disabled}
        onClick={onToggle}
      >
        <span className="switch-knob" />
      </button>
    </div>
  );
}

export function AutoSaveCard({ session, strings, run, runner }: Props) {
  const [switches, setSwitches] = useState(() => session.autoSaveSettings());
  useEffect(() => {
    let live = true;
    session.loadAutoSave().then(
      (loaded) => {
        if (live) setSwitches(loaded);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [session]);
  const toggle = async (change: { logins: boolean } | { cards: boolean }) => {
    const result = await run(() => session.setAutoSave(change));
    if (result !== null && result.error === undefined) setSwitches(session.autoSaveSettings());
  };
  return (
    <Card title={strings.autoSaveTitle} description={strings.autoSaveDesc}>
      <Switch
        label={strings.autoSaveLogins}
        description={strings.autoSaveLoginsDesc}
        on={switches.logins}
        disabled={runner.busy}
        onToggle={() => void toggle({ logins: !switches.logins })}
      />
      <Switch
        label={strings.autoSaveCards}
        description={strings.autoSaveCardsDesc}
        on={switches.cards}
        disabled={runner.busy}
        onToggle={() => void toggle({ cards: !switches.cards })}
      />
      <p className="settings-hint">{strings.autoSaveNote}</p>
    </Card>
  );
}

export function OfflineCopyCard({ session, strings, host, showStatus }: Props) {
  const [setting] = useState(() => offlineCopySetting(browserStorage()));
  const [on, setOn] = useState(() => setting.get());
  const turnOff = () => {
    setting.set(false);
    setOn(false);
    void host?.cacheDelete();
  };
  const turnOn = () => {
    setting.set(true);
    setOn(true);
    // The forced sync writes a fresh copy; a failure leaves the setting on and the copy as it was.
    session.sync(true).then(
      (result) => {
        showStatus(result.status);
      },
      () => undefined,
    );
  };
  return (
    <Card title={strings.offlineCopyTitle}>
      <p>{on ? strings.offlineCopyOn : strings.offlineCopyOff}</p>
      <button type="button" className="button outline" onClick={on ? turnOff : turnOn}>
        {on ? strings.offlineCopyDisable : strings.offlineCopyEnable}
      </button>
    </Card>
  );
}

/** The global shortcut's trigger as the host reports it: undefined until it answers or without a host. */
function useShortcutTrigger(host: Props["host"]): string | null | undefined {
  const [trigger, setTrigger] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    void host?.shortcutTrigger().then((answer) => {
      if (live) setTrigger(answer.ok ? answer.value : null);
    });
    return () => {
      live = false;
    };
  }, [host]);
  return trigger;
}

export function LastCard({ session, strings, run, runner, host }: Props) {
  const trigger = useShortcutTrigger(host);
  return (
    <Card title={strings.settingsTitle} id="settings-last">
      <p>{strings.autoLock}</p>
      <p className="settings-hint">{strings.trayNote}</p>
      {strings.shortcutLabel !== "" && trigger !== undefined && (
        <p className="settings-hint">
          {strings.shortcutLabel} {trigger === null ? strings.shortcutUnavailable : <bdi dir="ltr">{trigger}</bdi>}
        </p>
      )}
      <button
        type="button"
        className="button outline"
        disabled={runner.busy}
        onClick={() =>
          void run(async () => {
            const status = await session.signOut();
            return { status };
          })
        }
      >
        {strings.signOut}
      </button>
    </Card>
  );
}
