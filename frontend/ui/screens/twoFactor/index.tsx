import { useState, type SyntheticEvent } from "react";
import { westernDigits } from "../../../api";
import type { SecondFactorRequest } from "../../../session";
import { useSecretInput } from "../secret-input";
import type { SignedOutScreenProps } from "../types";
import {
  AttemptsLine,
  codeLength,
  completeCode,
  Field,
  LinkButton,
  PinField,
  pinDigits,
  pinLength,
  ScreenTitle,
  usePinAttempts,
} from "../signIn/form";

export type SecondStepMode = "pin" | "code" | "email";

/** What a submitted input is sent as: six digits are an app code, anything else a backup code. */
export function secondFactorFor(mode: SecondStepMode, input: string): SecondFactorRequest | null {
  const trimmed = westernDigits(input).trim();
  if (trimmed === "") return null;
  if (mode === "pin") return { pin: trimmed, replaceDevice: false };
  if (mode === "email") return { emailCode: completeCode(trimmed, codeLength) ?? trimmed, replaceDevice: false };
  const appCode = completeCode(trimmed, codeLength);
  return appCode === null ? { backupCode: trimmed, replaceDevice: false } : { code: appCode, replaceDevice: false };
}

export function TwoFactorScreen({ session, status, strings, run, runner }: SignedOutScreenProps) {
  const hasPin = status.methods.includes("pin");
  const hasEmail = status.methods.includes("email");
  const [chosen, setChosen] = useState<SecondStepMode>(hasPin ? "pin" : "code");
  const [input, setInput] = useState("");
  const [emailSent, setEmailSent] = useState(false);
  const attempts = usePinAttempts();
  // After "pin_locked" the session no longer offers the PIN; the screen then works as code mode.
  const mode: SecondStepMode = chosen === "pin" && !hasPin ? "code" : chosen;

  const send = (text: string) => {
    const request = secondFactorFor(mode, text);
    if (request === null || runner.busy) return;
    setInput("");
    pin.clear();
    attempts.reset();
    void run(() => session.secondFactor(request)).then(attempts.note);
  };

  const change = (text: string) => {
    setInput(text);
    const complete = completeCode(text, codeLength);
    if (complete !== null && !runner.busy) send(complete);
  };
  // The PIN stays out of the screen's state: the field alone holds it until it goes.
  const pin = useSecretInput({
    filter: pinDigits,
    onText: (text) => {
      const complete = completeCode(text, pinLength);
      if (complete !== null && !runner.busy) send(complete);
    },
  });

  const switchTo = (next: SecondStepMode) => {
    setChosen(next);
    setInput("");
    pin.clear();
    attempts.reset();
  };

  const requestEmail = () => {
    void run(() => session.sendLoginEmailCode()).then((result) => {
      if (result !== null && result.error === undefined) setEmailSent(true);
    });
  };

  const showField = mode !== "email" || emailSent;
  const submit = (event: SyntheticEvent) => {
    event.preventDefault();
    if (showField) send(mode === "pin" ? pin.peek() : input);
  };
  const empty = mode === "pin" ? pin.length === 0 : input.trim() === "";
  // The other ways in this account offers, in a fixed order.
  const switches: readonly { mode: SecondStepMode; offered: boolean; label: string }[] = [
    { mode: "pin", offered: hasPin, label: strings.usePin },
    { mode: "code", offered: true, label: strings.useAppCode },
    { mode: "email", offered: hasEmail, label: strings.useEmailCode },
  ];

  return (
    <form className="signed-out-form" onSubmit={submit} noValidate>
      <ScreenTitle title={strings.twoFactorTitle} />
      {mode === "pin" && <p className="field-hint">{strings.twoFactorPinHint}</p>}
      {mode === "email" && <p className="field-hint">{emailSent ? strings.emailCodeSent : strings.emailCodeHint}</p>}
      {mode === "pin" && <PinField key="pin" label={strings.pinLabel} secret={pin} />}
      {mode !== "pin" && showField && (
        <Field
          key={mode}
          label={mode === "code" ? strings.code : strings.emailCodeLabel}
          type="text"
          autoComplete="one-time-code"
          // A backup code is longer than an app code; an e-mailed code is digits only.
          {...(mode === "code"
            ? { spellCheck: false, maxLength: 16 }
            : { inputMode: "numeric", maxLength: codeLength })}
          className="code-input"
          value={input}
          onValue={change}
        />
      )}
      <AttemptsLine strings={strings} left={attempts.left} />
      {mode === "email" && !emailSent && (
        <button type="button" className="button primary large" disabled={runner.busy} onClick={requestEmail}>
          {strings.sendEmailCode}
        </button>
      )}
      {showField && (
        <button type="submit" className="button primary large" disabled={runner.busy || empty}>
          {strings.confirm}
        </button>
      )}
      {mode === "email" && emailSent && (
        <button type="button" className="button outline" disabled={runner.busy} onClick={requestEmail}>
          {strings.resendEmailCode}
        </button>
      )}
      <div className="link-column">
        {switches
          .filter((option) => option.offered && option.mode !== mode)
          .map((option) => (
            <LinkButton
              key={option.mode}
              onClick={() => {
                switchTo(option.mode);
              }}
            >
              {option.label}
            </LinkButton>
          ))}
      </div>
    </form>
  );
}
