import { useState, type SyntheticEvent } from "react";
import { estimateStrength, type StrengthScore } from "../../../generator";
import { submitSignUp } from "../../../session";
import { accountText, fill } from "../../text";
import { LabelledCheckbox } from "../choice-controls";
import type { SignedOutScreenProps } from "../types";
import { useSecretInput } from "../secret-input";
import { EmailField, LinkButton, ScreenTitle, SecretField } from "../signIn/form";
import { signUpProblem } from "./checks";
import { TermsText } from "./terms";

export function SignUpScreen({ session, strings, display, host, setSigningUp }: SignedOutScreenProps) {
  const acct = strings.acct;
  const [email, setEmail] = useState("");
  // Only the strength of the password is kept, never the password.
  const [strength, setStrength] = useState<StrengthScore | null>(null);
  const password = useSecretInput({
    onText: (text) => {
      setStrength(text === "" ? null : estimateStrength(text).score);
    },
  });
  const confirmation = useSecretInput();
  const [agreed, setAgreed] = useState(false);
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sentTo, setSentTo] = useState<string | null>(null);

  if (sentTo !== null) {
    return (
      <div className="signed-out-form">
        <ScreenTitle title={acct.sentTitle} />
        <p>{fill(acct.sentBody, { email: sentTo })}</p>
        <button
          type="button"
          className="button primary large"
          onClick={() => {
            setSigningUp(false);
          }}
        >
          {acct.backToSignIn}
        </button>
      </div>
    );
  }

  const canSubmit = !working && email !== "" && password.length > 0 && confirmation.length > 0;

  const submit = async (event: SyntheticEvent) => {
    event.preventDefault();
    if (!canSubmit) return;
    // A failed check keeps both fields for correcting; a password that goes out leaves them at once.
    const problem = signUpProblem({ email, password: password.peek(), confirmation: confirmation.peek(), agreed });
    if (problem !== null) {
      setError(acct[problem]);
      return;
    }
    const secret = password.take();
    confirmation.clear();
    setStrength(null);
    const address = email.trim();
    setError(null);
    setWorking(true);
    let code: string | undefined;
    try {
      const result = await submitSignUp(session, address, secret, display.shownLanguage === "en" ? "en" : "ar");
      code = result.error;
    } catch {
      code = "error";
    }
    setWorking(false);
    if (code !== undefined) {
      setError(accountText(strings, code));
      return;
    }
    setSentTo(address);
  };

  return (
    <form className="signed-out-form" onSubmit={(event) => void submit(event)} noValidate>
      <ScreenTitle title={acct.signUpTitle} subtitle={acct.signUpSubtitle} />
      <EmailField label={strings.email} value={email} onValue={setEmail} />
      <SecretField
        label={strings.master}
        autoComplete="new-password"
        secret={password}
        hint={acct.masterHint}
        below={
          strength !== null && (
            <p className="field-hint strength-line" data-score={strength}>
              {fill(acct.strength, { level: acct.strengthLevels[strength] })}
            </p>
          )
        }
      />
      <SecretField label={acct.confirmMaster} autoComplete="new-password" secret={confirmation} />
      <div className="notice-box warning">
        <h2>{acct.warningTitle}</h2>
        <p>{acct.warningText}</p>
      </div>
      <LabelledCheckbox
        className="check-row"
        label={
          <TermsText sentence={acct.terms} words={{ terms: acct.termsLink, privacy: acct.privacyLink }} host={host} />
        }
        checked={agreed}
        onChecked={setAgreed}
      />
      <p className="danger-line" role="alert">
        {error ?? ""}
      </p>
      {working && (
        <p className="field-hint" role="status">
          {acct.deriving}
        </p>
      )}
      <button type="submit" className="button primary large" disabled={!canSubmit}>
        {acct.signUpSubmit}
      </button>
      <div className="link-column">
        <LinkButton
          onClick={() => {
            setSigningUp(false);
          }}
        >
          {acct.signInLink}
        </LinkButton>
      </div>
    </form>
  );
}
