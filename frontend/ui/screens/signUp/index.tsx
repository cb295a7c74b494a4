import { useId, useState, type SyntheticEvent } from "react";
import { estimateStrength } from "../../../generator";
import { submitSignUp } from "../../../session";
import { accountText, fill } from "../../text";
import type { SignedOutScreenProps } from "../types";
import { Field, LinkButton, ScreenTitle } from "../signIn/form";
import { signUpProblem } from "./checks";

export function SignUpScreen({ session, strings, display, setSigningUp }: SignedOutScreenProps) {
  const acct = strings.acct;
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [agreed, setAgreed] = useState(false);
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sentTo, setSentTo] = useState<string | null>(null);
  const termsId = useId();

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

  const canSubmit = !working && email !== "" && password !== "" && confirmation !== "";

  const submit = async (event: SyntheticEvent) => {
    event.preventDefault();
    if (!canSubmit) return;
    const problem = signUpProblem({ email, password, confirmation, agreed });
    if (problem !== null) {
      setError(acct[problem]);
      return;
    }
    const address = email.trim();
    setError(null);
    setWorking(true);
    let code: string | undefined;
    try {
      const result = await submitSignUp(session, address, password, display.shownLanguage === "en" ? "en" : "ar");
      code = result.error;
    } catch {
      code = "error";
    }
    setWorking(false);
    if (code !== undefined) {
      setError(accountText(strings, code));
      return;
    }
    setPassword("");
    setConfirmation("");
    setSentTo(address);
  };

  const strength = password === "" ? null : estimateStrength(password);

  return (
    <form className="signed-out-form" onSubmit={(event) => void submit(event)} noValidate>
      <ScreenTitle title={acct.signUpTitle} subtitle={acct.signUpSubtitle} />
      <Field
        label={strings.email}
        type="email"
        autoComplete="username"
        inputMode="email"
        value={email}
        onValue={setEmail}
      />
      <Field
        label={strings.master}
        type="password"
        autoComplete="new-password"
        value={password}
        onValue={setPassword}
        below={
          <>
            <p className="field-hint">{acct.masterHint}</p>
            {strength !== null && (
              <p className="field-hint strength-line" data-score={strength.score}>
                {fill(acct.strength, { level: acct.strengthLevels[strength.score] })}
              </p>
            )}
          </>
        }
      />
      <Field
        label={acct.confirmMaster}
        type="password"
        autoComplete="new-password"
        value={confirmation}
        onValue={setConfirmation}
      />
      <div className="notice-box warning">
        <h2>{acct.warningTitle}</h2>
        <p>{acct.warningText}</p>
      </div>
      <div className="check-row">
        <input
          id={termsId}
          type="checkbox"
          checked={agreed}
          onChange={(event) => {
            setAgreed(event.target.checked);
          }}
        />
        <label htmlFor={termsId}>{acct.terms}</label>
      </div>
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
