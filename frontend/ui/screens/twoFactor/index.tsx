import { useState, type SyntheticEvent } from "react";
import { westernDigits } from "../../../api";
import type { SecondFactorRequest } from "../../../session";
import { fill } from "../../text";
import { useSecretInput } from "../secret-input";
import type { SignedOutScreenProps } from "../types";
import {
  codeLength,
  completeCode,
  Field,
  LinkButton,
  pinDigits,
  pinLength,
  ScreenTitle,
  SecretField,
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
  const [attemptsLeft, setAttemptsLeft] = useState<number | null>(null);
  // After "pin_locked" the session no longer offers the PIN; the screen then works as code mode.
  const mode: SecondStepMode = chosen === "pin" && !hasPin ? "code" : chosen;

  const send = (text: string) => {
    const request = secondFactorFor(mode, text);
    if (request === null || runner.busy) return;
    setInput("");
    pin.clear();
    setAttemptsLeft(null);
    void run(() => session.secondFactor(request)).then((result) => {
      if (result?.error === "invalid_pin" && result.attemptsLeft !== undefined) setAttemptsLeft(result.attemptsLeft);
    });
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
    setAttemptsLeft(null);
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

  return (
    <form className="signed-out-form" onSubmit={submit} noValidate>
      <ScreenTitle title={strings.twoFactorTitle} />
      {mode === "pin" && <p className="field-hint">{strings.twoFactorPinHint}</p>}
      {mode === "email" && <p className="field-hint">{emailSent ? strings.emailCodeSent : strings.emailCodeHint}</p>}
      {mode === "pin" && (
        <SecretField
          key="pin"
          label={strings.pinLabel}
          inputMode="numeric"
          autoComplete="off"
          className="pin-input"
          secret={pin}
        />
      )}
      {mode === "code" && (
        <Field
          key="code"
          label={strings.code}
          type="text"
          autoComplete="one-time-code"
          spellCheck={false}
          maxLength={16}
          className="code-input"
          value={input}
          onValue={change}
        />
      )}
      {mode === "email" && emailSent && (
        <Field
          key="email"
          label={strings.emailCodeLabel}
          type="text"
          inputMode="numeric"
          autoComplete="one-time-code"
          maxLength={codeLength}
          className="code-input"
          value={input}
          onValue={change}
        />
      )}
      {attemptsLeft !== null && <p className="danger-line">{fill(strings.attemptsLeft, { count: attemptsLeft })}</p>}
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
        {hasPin && mode !== "pin" && (
          <LinkButton
            onClick={() => {
              switchTo("pin");
            }}
          >
            {strings.usePin}
          </LinkButton>
        )}
        {mode !== "code" && (
          <LinkButton
            onClick={() => {
              switchTo("code");
            }}
          >
            {strings.useAppCode}
          </LinkButton>
        )}
        {hasEmail && mode !== "email" && (
          <LinkButton
            onClick={() => {
              switchTo("email");
            }}
          >
            {strings.useEmailCode}
          </LinkButton>
        )}
      </div>
    </form>
  );
}
