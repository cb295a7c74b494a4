import { useState, type SyntheticEvent } from "react";
import { fill } from "../../text";
import type { SignedOutScreenProps } from "../types";
import { completeCode, Field, LinkButton, pinDigits, pinLength, ScreenTitle } from "../signIn/form";

export function UnlockScreen({ session, status, strings, run, runner }: SignedOutScreenProps) {
  const hasPin = status.pin;
  const hasHello = status.hello === true;
  const [pinMode, setPinMode] = useState(hasPin);
  const [pinSeen, setPinSeen] = useState(hasPin);
  const [secret, setSecret] = useState("");
  const [attemptsLeft, setAttemptsLeft] = useState<number | null>(null);
  // A PIN the service switched off (or a new one) resets the field's kind to what the status says.
  if (pinSeen !== hasPin) {
    setPinSeen(hasPin);
    setPinMode(hasPin);
    setSecret("");
  }
  const offline = runner.error === "network";

  const unlockWith = (value: string) => {
    if (runner.busy) return;
    setSecret("");
    setAttemptsLeft(null);
    const action = pinMode ? () => session.unlockWithPin(value) : () => session.unlock(value);
    void run(action).then((result) => {
      if (result?.error === "invalid_pin" && result.attemptsLeft !== undefined) setAttemptsLeft(result.attemptsLeft);
    });
  };

  const canSubmit = !runner.busy && (pinMode ? secret.length === pinLength : secret !== "");
  const submit = (event: SyntheticEvent) => {
    event.preventDefault();
    if (canSubmit) unlockWith(secret);
  };

  return (
    <form className="signed-out-form" onSubmit={submit} noValidate>
      <ScreenTitle title={strings.lockedTitle} subtitle={fill(strings.lockedAs, { email: status.email })} />
      {hasHello && (
        <>
          <button
            type="button"
            className="button primary large"
            disabled={runner.busy}
            onClick={() => {
              void run(() => session.unlockWithHello());
            }}
          >
            {strings.helloUnlock}
          </button>
          {offline && <p className="field-hint">{strings.offlineHelloHint}</p>}
          <p className="or-line">{strings.orBelow}</p>
        </>
      )}
      {pinMode ? (
        <Field
          key="pin"
          label={strings.pinLabel}
          type="password"
          inputMode="numeric"
          autoComplete="off"
          className="pin-input"
          value={secret}
          onValue={(text) => {
            const digits = pinDigits(text);
            setSecret(digits);
            const complete = completeCode(digits, pinLength);
            if (complete !== null) unlockWith(complete);
          }}
        />
      ) : (
        <Field
          key="master"
          label={strings.master}
          type="password"
          autoComplete="current-password"
          value={secret}
          onValue={setSecret}
        />
      )}
      {attemptsLeft !== null && <p className="danger-line">{fill(strings.attemptsLeft, { count: attemptsLeft })}</p>}
      {pinMode && offline && <p className="field-hint">{strings.offlinePinHint}</p>}
      <button type="submit" className={`button large ${hasHello ? "outline" : "primary"}`} disabled={!canSubmit}>
        {strings.unlock}
      </button>
      <div className="link-row">
        {hasPin && (
          <LinkButton
            onClick={() => {
              setPinMode(!pinMode);
              setSecret("");
              setAttemptsLeft(null);
            }}
          >
            {pinMode ? strings.useMaster : strings.usePin}
          </LinkButton>
        )}
        <LinkButton
          disabled={runner.busy}
          onClick={() => {
            void run(async () => ({ status: await session.signOut() }));
          }}
        >
          {strings.signOut}
        </LinkButton>
      </div>
    </form>
  );
}
