// Two-step sign-in: the authenticator app's setup, the e-mail fallback and turning it off.
import { useState } from "react";
import {
  confirmTotp,
  disableTwoFactor,
  getTwoFactorStatus,
  setEmailFallback,
  startTotpSetup,
  type AccountResult,
  type EmailFallbackChange,
  type TwoFactorStatus,
} from "../../../session";
import { fill } from "../../text";
import { Card, CardForm, Field, NoteLine, type Note } from "./parts";
import { appCodeDigits, isAuthenticatorUri } from "./rules";
import { failed, settle, useCopy, useLoaded, type AccountCardProps } from "./account-card-hooks";

type TwoFactorStep =
  | { readonly kind: "none" }
  | { readonly kind: "setup"; readonly secret: string; readonly uri: string }
  | { readonly kind: "backup"; readonly codes: readonly string[] };

export function TwoFactorCard({ session, strings, host }: AccountCardProps) {
  const [status, reload] = useLoaded<TwoFactorStatus>(() => getTwoFactorStatus(session));
  const [step, setStep] = useState<TwoFactorStep>({ kind: "none" });
  const [setupCode, setSetupCode] = useState("");
  const [offCode, setOffCode] = useState("");
  const [fallbackCode, setFallbackCode] = useState("");
  const [working, setWorking] = useState(false);
  const [note, setNote] = useState<Note | null>(null);
  const copy = useCopy(host, strings, setNote);
  const acct = strings.acct;

  const attempt = async <T,>(call: () => Promise<AccountResult<T>>, success?: string): Promise<T | null> => {
    setWorking(true);
    setNote(null);
    const result = await settle(call);
    setWorking(false);
    reload();
    if (!result.ok) {
      setNote(failed(strings, result.code));
      return null;
    }
    if (success !== undefined) setNote({ text: success, tone: "ok" });
    return result.data;
  };

  let body;
  if (step.kind === "setup") {
    body = (
      <CardForm
        onSubmit={() =>
          void attempt(() => confirmTotp(session, setupCode)).then((data) => {
            if (data === null) return;
            setSetupCode("");
            setStep({ kind: "backup", codes: data.backupCodes });
          })
        }
      >
        <p>{acct.twoFactorSecret}</p>
        <p className="secret-value mono" dir="ltr">
          {step.secret}
        </p>
        <div className="settings-actions">
          <button
            type="button"
            className="button outline small"
            onClick={() => {
              copy(step.secret);
            }}
          >
            {acct.copySecret}
          </button>
          {isAuthenticatorUri(step.uri) && (
            <a className="button ghost small" href={step.uri}>
              {acct.twoFactorOpenApp}
            </a>
          )}
        </div>
        <Field
          label={acct.twoFactorCode}
          mono
          inputMode="numeric"
          autoComplete="one-time-code"
          maxLength={6}
          value={setupCode}
          onValue={(value) => {
            setSetupCode(appCodeDigits(value));
          }}
        />
        <div className="settings-actions">
          <button type="submit" className="button primary" disabled={working || setupCode.length !== 6}>
            {acct.twoFactorConfirm}
          </button>
          <button
            type="button"
            className="button ghost"
            onClick={() => {
              setStep({ kind: "none" });
              setSetupCode("");
            }}
          >
            {acct.cancel}
          </button>
        </div>
      </CardForm>
    );
  } else if (step.kind === "backup") {
    body = (
      <div>
        <h3 className="settings-subtitle">{acct.backupTitle}</h3>
        <ul className="backup-codes mono" dir="ltr">
          {step.codes.map((code) => (
            <li key={code}>{code}</li>
          ))}
        </ul>
        <p className="settings-hint">{acct.backupHint}</p>
        <div className="settings-actions">
          <button
            type="button"
            className="button outline small"
            onClick={() => {
              copy(step.codes.join("\n"));
            }}
          >
            {acct.copyCodes}
          </button>
          <button
            type="button"
            className="button primary"
            onClick={() => {
              setStep({ kind: "none" });
              setNote(null);
            }}
          >
            {acct.done}
          </button>
        </div>
      </div>
    );
  } else if (status === null) {
    body = <p>{acct.loading}</p>;
  } else if (!status.enabled) {
    body = (
      <>
        <p>{acct.twoFactorOff}</p>
        <button
          type="button"
          className="button primary"
          disabled={working}
          onClick={() =>
            void attempt(() => startTotpSetup(session)).then((data) => {
              if (data !== null) setStep({ kind: "setup", secret: data.secret, uri: data.otpauthUri });
            })
          }
        >
          {acct.twoFactorEnable}
        </button>
      </>
    );
  } else {
    const fallbackOn = status.emailFallback === true;
    const switchFallback = () => {
      if (!fallbackOn && fallbackCode.trim() === "") {
        setNote({ text: acct.emailFallbackOff, tone: "error" });
        return;
      }
      const change: EmailFallbackChange = fallbackOn ? { on: false } : { on: true, code: fallbackCode };
      void attempt(() => setEmailFallback(session, change)).then((data) => {
        if (data !== null) setFallbackCode("");
      });
    };
    body = (
      <>
        <p>{fill(acct.twoFactorOn, { count: status.backupCodesLeft ?? 0 })}</p>
        <CardForm
          onSubmit={() =>
            void attempt(() => disableTwoFactor(session, offCode), acct.twoFactorDisabled).then((data) => {
              if (data !== null) setOffCode("");
            })
          }
        >
          <Field
            label={acct.twoFactorDisableLabel}
            mono
            maxLength={16}
            autoComplete="one-time-code"
            value={offCode}
            onValue={setOffCode}
          />
          <div className="settings-actions">
            <button type="submit" className="button outline" disabled={working || offCode.trim() === ""}>
              {acct.twoFactorDisable}
            </button>
          </div>
        </CardForm>
        {status.emailFallbackAllowed !== false && (
          <div className="settings-subpart">
            <h3 className="settings-subtitle">{acct.emailFallbackTitle}</h3>
            <p>{fallbackOn ? acct.emailFallbackOn : acct.emailFallbackOff}</p>
            <CardForm onSubmit={switchFallback}>
              {!fallbackOn && (
                <Field
                  label={acct.twoFactorDisableLabel}
                  mono
                  maxLength={16}
                  autoComplete="one-time-code"
                  value={fallbackCode}
                  onValue={setFallbackCode}
                />
              )}
              <div className="settings-actions">
                <button type="submit" className="button outline" disabled={working}>
                  {fallbackOn ? acct.emailFallbackDisable : acct.emailFallbackEnable}
                </button>
              </div>
            </CardForm>
          </div>
        )}
      </>
    );
  }
  return (
    <Card title={acct.twoFactorTitle} description={acct.twoFactorDesc} id="settings-two-factor">
      {body}
      <NoteLine note={note} />
    </Card>
  );
}
