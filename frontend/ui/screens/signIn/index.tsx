import { useState, type SyntheticEvent } from "react";
import { browserStorage, readDeviceId } from "../../../session";
import { useSecretInput } from "../secret-input";
import type { SignedOutScreenProps } from "../types";
import { EmailField, LinkButton, ScreenTitle, SecretField } from "./form";

export function SignInScreen({ session, status, strings, run, runner, setSigningUp }: SignedOutScreenProps) {
  const [email, setEmail] = useState("");
  const password = useSecretInput();
  const trimmed = email.trim();
  const canSubmit = !runner.busy && trimmed !== "" && password.length > 0;

  const submit = (event: SyntheticEvent) => {
    event.preventDefault();
    if (!canSubmit) return;
    // The password leaves the field before the work starts, so a failure never leaves it behind.
    const secret = password.take();
    const deviceId = readDeviceId(browserStorage());
    void run(() =>
      session.signIn({
        email: trimmed,
        password: secret,
        ...(deviceId === null ? {} : { deviceId }),
        replaceDevice: false,
      }),
    );
  };

  return (
    <form className="signed-out-form" onSubmit={submit} noValidate>
      {status.notice === "signed_out" && (
        <p className="notice-box warning" role="alert">
          {strings.signedOutNotice}
        </p>
      )}
      <ScreenTitle title={strings.signInTitle} subtitle={strings.signInSubtitle} />
      <EmailField label={strings.email} value={email} onValue={setEmail} />
      <SecretField label={strings.master} autoComplete="current-password" secret={password} />
      <button type="submit" className="button primary large" disabled={!canSubmit}>
        {strings.signIn}
      </button>
      <p className="form-note">{strings.privacy}</p>
      <div className="link-column">
        <LinkButton
          onClick={() => {
            setSigningUp(true);
          }}
        >
          {strings.acct.signUpLink}
        </LinkButton>
      </div>
    </form>
  );
}
