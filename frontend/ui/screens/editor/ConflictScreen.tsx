// The conflict screen: an edit met a newer version saved on another device. Fields changed on one side only
// merge by themselves; fields changed on both sides are asked; an item deleted elsewhere can be saved anew.
import { Eye, EyeOff } from "lucide-react";
import { useEffect, useId, useMemo, useRef, useState } from "react";
import {
  fieldTable,
  isFormField,
  maskedMergeFields,
  mergeValueText,
  mergeVersions,
  planMerge,
  type MergeChoice,
  type MergedField,
  type MergePlan,
} from "../../../items";
import type { ItemDetail, VaultSession } from "../../../session";
import type { RunAction } from "../../shell/runner";
import { errorText, type Strings } from "../../text";
import type { ConflictInput } from "./ItemEditor";
import { EditorActions } from "./actions";
import { writeThroughRunner } from "./write";

export interface ConflictScreenProps {
  readonly session: VaultSession;
  readonly strings: Strings;
  readonly run: RunAction;
  readonly conflict: ConflictInput;
  readonly onSaved: (id: string) => void;
  /** "Drop mine": the id of their version, or null when it was deleted. */
  readonly onDropped: (id: string | null) => void;
  /** Another save met yet another version: a new screen opens with it. */
  readonly onConflict: (conflict: ConflictInput) => void;
}

// Free text (a name, a note, a bank's name) keeps its own direction, so an Arabic note ends with its own full
// stop; addresses, numbers and codes read left to right.
function mergeValueLook(field: MergedField): { readonly className: string; readonly dir: "ltr" | "auto" } {
  const shape = isFormField(field) ? fieldTable[field] : { ltr: true, mono: true };
  const mono = shape.mono ? " mono" : "";
  return shape.ltr
    ? { className: `merge-value${mono} ltr-value`, dir: "ltr" }
    : { className: `merge-value${mono}`, dir: "auto" };
}

export function mergeFieldLabel(strings: Strings, field: MergedField): string {
  if (isFormField(field)) return strings.fields[field];
  if (field === "favorite") return strings.favorite;
  return strings.mergeOther[field];
}

interface ChoiceGroupProps {
  readonly strings: Strings;
  readonly field: MergedField;
  readonly mine: string | boolean;
  readonly theirs: string | boolean;
  readonly reveal: boolean;
  readonly choice: MergeChoice;
  readonly onChoose: (choice: MergeChoice) => void;
}

function ChoiceGroup({ strings, field, mine, theirs, reveal, choice, onChoose }: ChoiceGroupProps) {
  const name = useId();
  const options: readonly (readonly [MergeChoice, string, string | boolean])[] = [
    ["mine", strings.mine, mine],
    ["theirs", strings.theirs, theirs],
  ];
  return (
    <fieldset className="merge-group">
      <legend>{mergeFieldLabel(strings, field)}</legend>
      {options.map(([value, label, shown]) => (
        <label key={value} className={value === choice ? "merge-choice current" : "merge-choice"}>
          <input
            type="radio"
            name={name}
            value={value}
            checked={value === choice}
            onChange={() => {
              onChoose(value);
            }}
          />
          <span className="merge-choice-label">{label}</span>
          <span {...mergeValueLook(field)}>{mergeValueText(field, shown, reveal)}</span>
        </label>
      ))}
    </fieldset>
  );
}

function DeletedElsewhere(props: ConflictScreenProps) {
  const { session, strings, run, conflict } = props;
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const saveAsNew = async () => {
    setSaving(true);
    setError("");
    const answer = await writeThroughRunner(run, session, () => session.saveItem(null, conflict.attempted, 0));
    setSaving(false);
    if (answer.ok) props.onSaved(answer.id);
    else setError(errorText(strings, answer.error));
  };
  return (
    <>
      <p>{strings.conflictDeleted}</p>
      <p className="line error-line" role="alert">
        {error}
      </p>
      <EditorActions
        strings={strings}
        saving={saving}
        saveLabel={strings.saveAsNew}
        onSave={() => void saveAsNew()}
        otherLabel={strings.discard}
        onOther={() => {
          props.onDropped(null);
        }}
      />
    </>
  );
}

function Merge(props: ConflictScreenProps & { readonly theirs: ItemDetail }) {
  const { session, strings, run, conflict, theirs } = props;
  const plan: MergePlan = useMemo(
    () => planMerge(conflict.base, conflict.mine, theirs.data),
    [conflict.base, conflict.mine, theirs.data],
  );
  const [choices, setChoices] = useState<ReadonlyMap<MergedField, MergeChoice>>(new Map());
  const [reveal, setReveal] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const automatic = plan.asked.length === 0;

  const saveMerged = async () => {
    const merged = mergeVersions(plan, conflict.mine, theirs.data, choices);
    if (!merged.ok) {
      setError(errorText(strings, "error"));
      return;
    }
    setSaving(true);
    setError("");
    const answer = await writeThroughRunner(run, session, () =>
      session.saveItem(theirs.id, merged.payload, theirs.version),
    );
    setSaving(false);
    if (answer.ok) props.onSaved(answer.id);
    else if (answer.error === "version_conflict") props.onConflict({ ...conflict, theirs: answer.theirs ?? null });
    else setError(errorText(strings, answer.error));
  };

  // Nothing to ask: the merged version is saved at once, once per screen.
  const started = useRef(false);
  useEffect(() => {
    if (!automatic || started.current) return;
    started.current = true;
    void saveMerged();
  });

  const asks = automatic ? [] : plan.asked;
  const hasSecret = asks.some((field) => maskedMergeFields.has(field));
  return (
    <>
      {!automatic && <p>{strings.conflictBody}</p>}
      {hasSecret && (
        <button
          type="button"
          className="button outline small merge-reveal"
          aria-pressed={reveal}
          onClick={() => {
            setReveal(!reveal);
          }}
        >
          {reveal ? <EyeOff aria-hidden="true" /> : <Eye aria-hidden="true" />}
          <span>{reveal ? strings.hide : strings.show}</span>
        </button>
      )}
      {asks.map((field) => (
        <ChoiceGroup
          key={field}
          strings={strings}
          field={field}
          mine={conflict.mine[field]}
          theirs={plan.theirs[field]}
          reveal={reveal}
          choice={choices.get(field) ?? "mine"}
          onChoose={(choice) => {
            setChoices((current) => new Map(current).set(field, choice));
          }}
        />
      ))}
      {automatic && saving && <p className="line busy-line">{strings.loading}</p>}
      <p className="line error-line" role="alert">
        {error}
      </p>
      {(!automatic || (!saving && error !== "")) && (
        <EditorActions
          strings={strings}
          saving={saving}
          saveLabel={strings.saveMerged}
          onSave={() => void saveMerged()}
          otherLabel={strings.discard}
          onOther={() => {
            props.onDropped(theirs.id);
          }}
        />
      )}
    </>
  );
}

export function ConflictScreen(props: ConflictScreenProps) {
  const theirs = props.conflict.theirs;
  const heading = useId();
  return (
    <section className="editor conflict" aria-labelledby={heading}>
      <h3 id={heading} className="editor-heading">
        {props.strings.mergeTitle}
      </h3>
      {theirs === null ? <DeletedElsewhere {...props} /> : <Merge {...props} theirs={theirs} />}
    </section>
  );
}
