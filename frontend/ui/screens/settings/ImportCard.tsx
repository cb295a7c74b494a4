// Settings' Import card: a file chosen or dropped, a preview against the vault, then the saving with progress
// and Cancel. Reading happens in the page; only sealed items leave it, through the session.
import { useEffect, useId, useRef, useState, type DragEvent } from "react";
import { runImport, type ImportPreview, type ImportProblem, type RunOutcome } from "../../../transfer";
import { errorText, fill, type Strings } from "../../text";
import type { TabScreenProps } from "../types";
import { takeImportRequest } from "./import-request";
import { fileStep, idle, progressWorthDrawing, readStep, type ImportStep } from "./import-steps";
import { Card, CardForm, Field } from "./parts";
import "./import-card.css";

type Props = Pick<TabScreenProps, "session" | "status" | "strings">;

const shownProblems = 20;

function problemText(strings: Strings, problem: ImportProblem): string {
  const reason =
    problem.reason === "too_long"
      ? fill(strings.importReasons.too_long, { field: strings.fields[problem.field ?? "name"] })
      : strings.importReasons[problem.reason];
  return `${fill(strings.importProblemLine, { line: problem.line })}: ${reason}`;
}

function PreviewView({ strings, file, preview }: { strings: Strings; file: string; preview: ImportPreview }) {
  const kinds = (["login", "card", "bank"] as const).filter((kind) => preview.counts[kind] > 0);
  const problems = preview.problems;
  return (
    <div className="import-preview">
      <h3 className="import-preview-title">{fill(strings.importPreviewTitle, { file })}</h3>
      <dl className="import-counts">
        {kinds.map((kind) => (
          <div key={kind}>
            <dt>{strings.importKinds[kind]}</dt>
            <dd>{preview.counts[kind]}</dd>
          </div>
        ))}
        {preview.duplicates.length > 0 && (
          <div>
            <dt>{strings.importSkipped}</dt>
            <dd>{preview.duplicates.length}</dd>
          </div>
        )}
        {problems.length > 0 && (
          <div className="import-count-problem">
            <dt>{strings.importUnreadable}</dt>
            <dd>{problems.length}</dd>
          </div>
        )}
      </dl>
      {preview.newSections.length > 0 && (
        <p className="settings-hint">
          {fill(strings.importNewSections, { names: preview.newSections.join(strings.importListSeparator) })}
        </p>
      )}
      {preview.sectionsLeftOut.length > 0 && (
        <p className="settings-hint">
          {fill(strings.importSectionsLeftOut, { names: preview.sectionsLeftOut.join(strings.importListSeparator) })}
        </p>
      )}
      {problems.length > 0 && (
        <ul className="import-problems" aria-label={strings.importUnreadable}>
          {problems.slice(0, shownProblems).map((problem) => (
            <li key={problem.line}>{problemText(strings, problem)}</li>
          ))}
          {problems.length > shownProblems && (
            <li>{fill(strings.importMoreProblems, { count: problems.length - shownProblems })}</li>
          )}
        </ul>
      )}
      {preview.toSave.length === 0 && <p>{strings.importNothing}</p>}
    </div>
  );
}

function outcomeText(strings: Strings, outcome: RunOutcome): { text: string; tone: "ok" | "error" } {
  const { saved, total, stopped } = outcome;
  if (stopped === null) return { text: fill(strings.importDone, { count: saved }), tone: "ok" };
  if (stopped === "cancelled") return { text: fill(strings.importCancelled, { saved, total }), tone: "error" };
  return { text: fill(strings.importFailed, { saved, total, error: errorText(strings, stopped) }), tone: "error" };
}

export function ImportCard({ session, status, strings }: Props) {
  const [step, setStep] = useState<ImportStep>(idle);
  const [password, setPassword] = useState("");
  const [dragging, setDragging] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const abortRef = useRef<AbortController | null>(null);
  const cardRef = useRef<HTMLDivElement>(null);
  const inputId = useId();
  const hintId = useId();

  useEffect(() => {
    if (takeImportRequest()) {
      cardRef.current?.scrollIntoView({ block: "start" });
      inputRef.current?.focus();
    }
  }, []);
  // A vault locked or closed mid-run stops the saves still waiting.
  useEffect(() => () => abortRef.current?.abort(), []);
  const saving = step.step === "saving";
  useEffect(() => {
    if (saving) cancelRef.current?.focus();
  }, [saving]);

  if (status.offline === true) {
    return (
      <Card title={strings.importTitle} description={strings.importDesc} id="settings-import">
        <p className="line error-line" role="alert">
          {strings.importNeedsService}
        </p>
      </Card>
    );
  }

  const choose = (file: File | undefined) => {
    if (file === undefined || step.step === "saving" || step.step === "reading") return;
    setPassword("");
    setStep({ step: "reading", file: file.name });
    void fileStep(session, file).then(setStep);
  };

  const openDatabase = () => {
    if (step.step !== "password") return;
    const typed = password;
    setPassword("");
    setStep({ step: "reading", file: step.file });
    void readStep(session, step.file, step.bytes, typed).then(setStep);
  };

  const start = (preview: ImportPreview, file: string) => {
    const controller = new AbortController();
    abortRef.current = controller;
    const total = preview.toSave.length;
    let drawn = 0;
    setStep({ step: "saving", file, saved: 0, total });
    void runImport(session, preview, {
      signal: controller.signal,
      onProgress: ({ saved }) => {
        if (!progressWorthDrawing(saved, total, drawn)) return;
        drawn = saved;
        setStep({ step: "saving", file, saved, total });
      },
    }).then((outcome) => {
      abortRef.current = null;
      setStep({ step: "finished", file, outcome });
      inputRef.current?.focus();
    });
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    choose(event.dataTransfer.files[0]);
  };
  const onDragOver = (event: DragEvent) => {
    event.preventDefault();
    if (!saving) setDragging(true);
  };

  const finished = step.step === "finished" ? outcomeText(strings, step.outcome) : null;
  const readError =
    step.step === "refused"
      ? step.error === "offline"
        ? strings.importNeedsService
        : step.error === "signed_out"
          ? errorText(strings, "signed_out")
          : strings.importReadErrors[step.error]
      : null;
  const hasFile = step.step !== "idle";

  return (
    <Card title={strings.importTitle} description={strings.importDesc} id="settings-import">
      {/* Dropping is a pointer shortcut; the file field inside is the way for the keyboard. */}
      {/* eslint-disable-next-line jsx-a11y/no-static-element-interactions */}
      <div
        ref={cardRef}
        className={`import-drop${dragging ? " import-dragging" : ""}`}
        onDragOver={onDragOver}
        onDragLeave={() => {
          setDragging(false);
        }}
        onDrop={onDrop}
      >
        {!saving && (
          <div className="import-choose">
            <p>{strings.importDrop}</p>
            <input
              ref={inputRef}
              id={inputId}
              className="import-file-input"
              type="file"
              aria-describedby={hintId}
              disabled={step.step === "reading"}
              onChange={(event) => {
                choose(event.target.files?.[0]);
                // The same file can be chosen again, to finish a stopped run.
                event.target.value = "";
              }}
            />
            <label htmlFor={inputId} className="button outline">
              {hasFile ? strings.importOther : strings.importChoose}
            </label>
            <p id={hintId} className="settings-hint">
              {strings.importFormats}
            </p>
          </div>
        )}

        <p className="line busy-line" role="status">
          {step.step === "reading" ? fill(strings.importReading, { file: step.file }) : ""}
        </p>

        {step.step === "password" && (
          <CardForm onSubmit={openDatabase}>
            <Field
              label={strings.importPassword}
              type="password"
              autoComplete="off"
              value={password}
              aria-invalid={step.wrong}
              onValue={setPassword}
            />
            <div className="settings-actions">
              <button type="submit" className="button primary" disabled={password === ""}>
                {strings.importOpen}
              </button>
            </div>
          </CardForm>
        )}

        {step.step === "preview" && (
          <>
            <PreviewView strings={strings} file={step.file} preview={step.preview} />
            {step.preview.toSave.length > 0 && (
              <div className="settings-actions">
                <button
                  type="button"
                  className="button primary"
                  onClick={() => {
                    start(step.preview, step.file);
                  }}
                >
                  {fill(strings.importConfirm, { count: step.preview.toSave.length })}
                </button>
              </div>
            )}
          </>
        )}

        {step.step === "saving" && (
          <div className="import-progress">
            <progress
              max={Math.max(step.total, 1)}
              value={step.saved}
              aria-label={strings.importProgressLabel}
              aria-valuetext={fill(strings.importSaving, { saved: step.saved, total: step.total })}
            />
            <p aria-hidden="true">{fill(strings.importSaving, { saved: step.saved, total: step.total })}</p>
            <div className="settings-actions">
              <button
                ref={cancelRef}
                type="button"
                className="button outline"
                onClick={() => abortRef.current?.abort()}
              >
                {strings.importCancel}
              </button>
            </div>
          </div>
        )}

        <p className="line success-line" role="status">
          {finished?.tone === "ok" ? finished.text : ""}
        </p>
        <p className="line error-line" role="alert">
          {finished?.tone === "error"
            ? finished.text
            : step.step === "password" && step.wrong
              ? strings.importReadErrors.wrong_password
              : (readError ?? "")}
        </p>
      </div>
    </Card>
  );
}
