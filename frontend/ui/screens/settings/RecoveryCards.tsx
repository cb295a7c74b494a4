// The recovery key card and, beside it, the recovery address card that reads the same status.
import { useState } from "react";
import {
  createRecoveryKey,
  getRecoveryStatus,
  saveRecoveryKey,
  type RecoveryKeyBody,
  type RecoveryStatus,
} from "../../../session";
import { formatDate } from "../../shell/dates";
import { accountText, fill } from "../../text";
import { useSecretInput } from "../secret-input";
import { Card, CardForm, Field, NoteLine, SecretField, type Note } from "./parts";
import { lastGroupMatches } from "./rules";
import { failed, settle, useCopy, useLoaded, type AccountCardProps } from "./account-card-hooks";
import { RecoveryEmailCard } from "./RecoveryEmailCard";

type RecoveryStep =
  | { readonly kind: "idle" }
  | { readonly kind: "password" }
  | { readonly kind: "show"; readonly key: string; readonly body: RecoveryKeyBody };

export function RecoveryCards({ session, strings, display, host }: AccountCardProps) {
  const [status, reload, loadFailure] = useLoaded<RecoveryStatus>(() => getRecoveryStatus(session));
  const [step, setStep] = useState<RecoveryStep>({ kind: "idle" });
  const password = useSecretInput();
  const [group, setGroup] = useState("");
  const [working, setWorking] = useState(false);
  const [note, setNote] = useState<Note | null>(null);
  const copy = useCopy(host, strings, setNote);
  const acct = strings.acct;

  const backToIdle = () => {
    setStep({ kind: "idle" });
    password.clear();
    setGroup("");
    setNote(null);
  };
  const create = async () => {
    const typed = password.take();
    setWorking(true);
    setNote(null);
    const result = await settle(() => createRecoveryKey(session, typed));
    setWorking(false);
    if (result.ok) setStep({ kind: "show", key: result.data.formatted, body: result.data.body });
    else setNote(failed(strings, result.code));
  };
  const save = async (key: string, body: RecoveryKeyBody) => {
    if (!lastGroupMatches(key, group)) {
      setNote({ text: acct.recoveryConfirmMismatch, tone: "error" });
      return;
    }
    setWorking(true);
    const result = await settle(() => saveRecoveryKey(session, body));
    setWorking(false);
    if (!result.ok) {
      setNote(failed(strings, result.code));
      return;
    }
    setStep({ kind: "idle" });
    setGroup("");
    setNote({ text: acct.recoverySaved, tone: "ok" });
    reload();
  };

  let statusLine = "";
  if (status !== null) {
    statusLine = status.hasRecoveryKey
      ? fill(acct.recoveryHasKey, { date: formatDate(status.recoverySetAt, display.shownLanguage, "long") })
      : acct.recoveryNoKey;
  }
  const cancel = (
    <button type="button" className="button ghost" onClick={backToIdle}>
      {acct.cancel}
    </button>
  );
  return (
    <>
      <Card title={acct.recoveryTitle} description={acct.recoveryDesc} id="settings-recovery">
        {statusLine !== "" && <p>{statusLine}</p>}
        {/* Whether a key exists is unknown: offer to load again, never to replace a key that may exist. */}
        {status === null && loadFailure !== null && step.kind === "idle" && (
          <>
            <p className="line error-line" role="alert">
              {accountText(strings, loadFailure)}
            </p>
            <div className="settings-actions">
              <button type="button" className="button outline" onClick={reload}>
                {acct.retry}
              </button>
            </div>
          </>
        )}
        {step.kind === "idle" && status !== null && (
          <div className="settings-actions">
            <button
              type="button"
              className={status.hasRecoveryKey ? "button outline" : "button primary"}
              onClick={() => {
                setStep({ kind: "password" });
                setNote(null);
              }}
            >
              {status.hasRecoveryKey ? acct.recoveryRegenerate : acct.recoveryCreate}
            </button>
            {status.hasRecoveryKey && <p className="settings-hint">{acct.recoveryRegenerateNote}</p>}
          </div>
        )}
        {step.kind === "password" && (
          <CardForm onSubmit={() => void create()}>
            <p>{acct.recoveryPassword}</p>
            <SecretField label={strings.master} autoComplete="current-password" secret={password} />
            <div className="settings-actions">
              <button type="submit" className="button primary" disabled={working || password.length === 0}>
                {working ? strings.loading : acct.continue}
              </button>
              {cancel}
            </div>
          </CardForm>
        )}
        {step.kind === "show" && (
          <CardForm onSubmit={() => void save(step.key, step.body)}>
            <h3 className="settings-subtitle">{acct.recoveryKeyTitle}</h3>
            <p className="secret-value mono" dir="ltr">
              {step.key}
            </p>
            <p className="settings-hint">{acct.recoveryKeyHint}</p>
            <div className="settings-actions">
              <button
                type="button"
                className="button outline small"
                onClick={() => {
                  copy(step.key);
                }}
              >
                {acct.copyKey}
              </button>
            </div>
            <Field
              label={acct.recoveryConfirm}
              mono
              maxLength={4}
              autoComplete="off"
              value={group}
              onValue={setGroup}
            />
            <div className="settings-actions">
              <button type="submit" className="button primary" disabled={working || group.trim().length !== 4}>
                {acct.recoverySave}
              </button>
              {cancel}
            </div>
          </CardForm>
        )}
        <NoteLine note={note} />
      </Card>
      <RecoveryEmailCard
        session={session}
        strings={strings}
        display={display}
        current={status?.recoveryEmail ?? null}
      />
    </>
  );
}
