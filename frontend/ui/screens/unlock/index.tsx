import { useState, type SyntheticEvent } from "react";
import { fill } from "../../text";
import { useHelloAvailable } from "../hello-available";
import { useSecretInput } from "../secret-input";
import type { SignedOutScreenProps } from "../types";
import {
  AttemptsLine,
  completeCode,
  LinkButton,
  PinField,
  pinDigits,
  pinLength,
  ScreenTitle,
  SecretField,
  usePinAttempts,
} from "../signIn/form";

export function UnlockScreen({ session, status, strings, run, runner, host }: SignedOutScreenProps) {
  const hasPin = status.pin;
  // Turned on for this account here, and the computer still has its authenticator.
  const authenticator = useHelloAvailable(host);
  const hasHello = status.hello === true && authenticator === true;
  const [pinMode, setPinMode] = useState(hasPin);
  const [pinSeen, setPinSeen] = useState(hasPin);
  const attempts = usePinAttempts();
  const offline = runner.error === "network";

  const unlockWith = (value: string) => {
    if (runner.busy) return;
    secret.clear();
    attempts.reset();
    const action = pinMode ? () => session.unlockWithPin(value) : () => session.unlock(value);
    void run(action).then(attempts.note);
  };

  // One field at a time: the PIN (which submits itself at four digits) or the master password.
  const secret = useSecretInput({
    filter: pinMode ? pinDigits : undefined,
    onText: (text) => {
      const complete = pinMode ? completeCode(text, pinLength) : null;
      if (complete !== null) unlockWith(complete);
    },
  });
  // A PIN the service switched off (or a new one) resets the field's kind to what the status says.
  if (pinSeen !== hasPin) {
    setPinSeen(hasPin);
    setPinMode(hasPin);
    secret.clear();
  }

  const canSubmit = !runner.busy && (pinMode ? secret.length === pinLength : secret.length > 0);
  const submit = (event: SyntheticEvent) => {
    event.preventDefault();
    if (canSubmit) unlockWith(secret.take());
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
        <PinField key="pin" label={strings.pinLabel} secret={secret} />
      ) : (
        <SecretField key="master" label={strings.master} autoComplete="current-password" secret={secret} />
      )}
      <AttemptsLine strings={strings} left={attempts.left} />
      {pinMode && offline && <p className="field-hint">{strings.offlinePinHint}</p>}
      <button type="submit" className={`button large ${hasHello ? "outline" : "primary"}`} disabled={!canSubmit}>
        {strings.unlock}
      </button>
      <div className="link-row">
        {hasPin && (
          <LinkButton
            onClick={() => {
              setPinMode(!pinMode);
              secret.clear();
              attempts.reset();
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
