// Settings → Export: the master password again, a format (encrypted by default), shared items only when
// ticked, and for the encrypted file a file password typed twice. Password fields are uncontrolled: their
// text is read once on submit and cleared at once, so it lives in no React state.
import { useId, useState } from "react";
import { MIN_FILE_PASSWORD, runExport, type ExportChoice, type ExportOutcome } from "../../../transfer/export-run";
import { fill } from "../../text";
import type { TabScreenProps } from "../types";
import { useSecretInput } from "../secret-input";
import { Card, CardForm, NoteLine, SecretField, type Note } from "./parts";

const formats: readonly ExportChoice[] = ["encrypted", "csv", "json"];

function Choice({
  type,
  name,
  label,
  description,
  checked,
  onChange,
}: {
  readonly type: "radio" | "checkbox";
  readonly name?: string;
  readonly label: string;
  readonly description: string;
  readonly checked: boolean;
  readonly onChange: (checked: boolean) => void;
}) {
  const id = useId();
  return (
    <div className="export-format">
      <input
        id={id}
        type={type}
        name={name}
        checked={checked}
        aria-describedby={`${id}-desc`}
        onChange={(event) => {
          onChange(event.target.checked);
        }}
      />
      <span>
        <label htmlFor={id} className="export-format-name">
          {label}
        </label>
        <span id={`${id}-desc`} className="settings-hint">
          {description}
        </span>
      </span>
    </div>
  );
}

export function ExportCard({ session, strings, run, runner, host }: TabScreenProps) {
  const [format, setFormat] = useState<ExportChoice>("encrypted");
  const [includeShared, setIncludeShared] = useState(false);
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<Note | null>(null);
  const [savedTo, setSavedTo] = useState<string | null>(null);
  const master = useSecretInput();
  const filePassword = useSecretInput();
  const repeat = useSecretInput();
  const groupId = useId();
  const labels: Readonly<Record<ExportChoice, readonly [string, string]>> = {
    encrypted: [strings.exportEncrypted, strings.exportEncryptedDesc],
    csv: [strings.exportCsv, strings.exportCsvDesc],
    json: [strings.exportJson, strings.exportJsonDesc],
  };

  // The result lands below the form's button, often under the fold: it is brought into view once drawn.
  const showSaved = (line: HTMLParagraphElement | null): void => {
    // Test pages without layout have no scrolling.
    if (line !== null && typeof line.scrollIntoView === "function") line.scrollIntoView({ block: "nearest" });
  };
  const failure = (text: string): void => {
    setSavedTo(null);
    setNote({ text, tone: "error" });
  };
  const outcomeNote = (outcome: ExportOutcome): void => {
    if (outcome.ok) {
      setSavedTo(outcome.path);
      setNote({ text: fill(strings.exportSaved, { count: outcome.count }), tone: "ok" });
      return;
    }
    const reasons = {
      cancelled: strings.exportCancelled,
      unreadable: strings.exportUnreadable,
      save_failed: strings.exportSaveFailed,
    } as const;
    if (outcome.reason === "cancelled") {
      setSavedTo(null);
      setNote({ text: reasons.cancelled, tone: "ok" });
    } else {
      failure(reasons[outcome.reason]);
    }
  };

  const submit = async (): Promise<void> => {
    const typedMaster = master.take();
    const typedFile = filePassword.take();
    const typedRepeat = repeat.take();
    const refusal =
      typedMaster === ""
        ? strings.exportMasterRequired
        : format === "encrypted" && Array.from(typedFile).length < MIN_FILE_PASSWORD
          ? strings.exportTooShort
          : format === "encrypted" && typedFile !== typedRepeat
            ? strings.exportMismatch
            : host === null
              ? strings.exportNeedsProgram
              : null;
    if (refusal !== null || host === null) {
      failure(refusal ?? strings.exportNeedsProgram);
      return;
    }
    setNote(null);
    setSavedTo(null);
    const confirmed = await run(() => session.confirmPassword(typedMaster));
    if (confirmed === null || confirmed.error !== undefined) return;
    setBusy(true);
    try {
      const request = { format, includeShared, filePassword: format === "encrypted" ? typedFile : "" };
      outcomeNote(await runExport(session, (name, bytes) => host.fileSave(name, bytes), request, new Date()));
    } catch {
      failure(strings.exportSaveFailed);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card title={strings.exportTitle} description={strings.exportDesc} id="settings-export">
      <CardForm onSubmit={() => void submit()}>
        <fieldset className="export-formats" aria-describedby={format === "encrypted" ? undefined : `${groupId}-warn`}>
          <legend>{strings.exportFormat}</legend>
          {formats.map((choice) => (
            <Choice
              key={choice}
              type="radio"
              name={`${groupId}-format`}
              label={labels[choice][0]}
              description={labels[choice][1]}
              checked={format === choice}
              onChange={() => {
                setFormat(choice);
              }}
            />
          ))}
        </fieldset>
        {format !== "encrypted" && (
          <p id={`${groupId}-warn`} className="notice-box warning export-warning" role="note">
            {strings.exportPlainWarning}
          </p>
        )}
        <Choice
          type="checkbox"
          label={strings.exportShared}
          description={strings.exportSharedDesc}
          checked={includeShared}
          onChange={setIncludeShared}
        />
        <SecretField label={strings.master} secret={master} autoComplete="current-password" />
        {format === "encrypted" && (
          <>
            <SecretField
              label={strings.exportFilePassword}
              secret={filePassword}
              autoComplete="new-password"
              aria-describedby={`${groupId}-hint`}
            />
            <p id={`${groupId}-hint`} className="settings-hint">
              {strings.exportFileHint}
            </p>
            <SecretField label={strings.exportFileRepeat} secret={repeat} autoComplete="new-password" />
          </>
        )}
        <div className="settings-actions">
          <button type="submit" className="button primary" disabled={busy || runner.busy}>
            {strings.exportSubmit}
          </button>
          <p className="line busy-line" role="status">
            {busy ? strings.exportPreparing : ""}
          </p>
        </div>
        <NoteLine note={note} />
        {savedTo !== null && (
          <p className="export-path" ref={showSaved}>
            <bdi dir="ltr">{savedTo}</bdi>
          </p>
        )}
      </CardForm>
    </Card>
  );
}
