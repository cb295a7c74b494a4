// The item editor: a new item of a chosen kind, or a change to a stored one, checked before anything is sent.
import { Eye, EyeOff, WandSparkles } from "lucide-react";
import { useEffect, useId, useMemo, useRef, useState, type SyntheticEvent, type Ref } from "react";
import { westernDigits } from "../../../api";
import { randomPassword, usablePasswordOptions, type GeneratorOptions } from "../../../generator";
import {
  editorFields,
  fieldTable,
  importanceLevels,
  itemKinds,
  kindFields,
  listCollator,
  newItemFields,
  prepareSave,
  readItemPayload,
  sectionChoices,
  withKind,
  type FormFieldName,
  type ItemFields,
  type ItemKind,
  type ItemPayload,
} from "../../../items";
import { localSettings, type Folder, type ItemDetail, type SharedVault, type VaultSession } from "../../../session";
import type { RunAction } from "../../shell/runner";
import { errorText, fill, type Strings } from "../../text";
import { LabelledCheckbox, LabelledSelect } from "../choice-controls";
import type { DisplaySettings } from "../types";
import { EditorActions } from "./actions";
import { writeThroughRunner } from "./write";

/** What the conflict screen needs when a save meets a newer version saved elsewhere. */
export interface ConflictInput {
  readonly id: string;
  /** The payload as read when the editor opened. */
  readonly base: ItemFields;
  /** The checked form, read back as an item payload. */
  readonly mine: ItemFields;
  /** The payload the editor tried to save. */
  readonly attempted: ItemPayload;
  /** The current version, or null when it was deleted elsewhere. */
  readonly theirs: ItemDetail | null;
}

export interface ItemEditorProps {
  readonly session: VaultSession;
  readonly strings: Strings;
  readonly display: Pick<DisplaySettings, "shownLanguage">;
  readonly run: RunAction;
  /** The item to change, or null for a new one. */
  readonly detail: ItemDetail | null;
  /** The kind a new item starts with. */
  readonly kind: ItemKind;
  /** The section a new item starts in, "" for none. */
  readonly sectionId: string;
  readonly sections: readonly Folder[];
  /** Prefills the password of a new item (from the generator). */
  readonly password?: string;
  /** Starts with a new generated password, shown, and the focus on it: the Health view's "Change password". */
  readonly newPassword?: boolean;
  /** The shared vaults "Save in" may offer; the session's when absent. Read-only ones are never offered. */
  readonly sharedVaults?: readonly SharedVault[];
  /** The generator's stored options, read at each "Generate"; the page's local settings when absent. */
  readonly generatorOptions?: () => GeneratorOptions;
  /** Where the form starts: typed values and an error code or text (the catalogue shows checks this way). */
  readonly initial?: { readonly fields?: Partial<ItemFields>; readonly error?: string };
  readonly onSaved: (id: string) => void;
  readonly onCancel: () => void;
  readonly onConflict: (conflict: ConflictInput) => void;
}

const personal = "";

// Fields made of digits: Arabic-Indic digits typed into them are kept as 0–9.
const digitFields: ReadonlySet<FormFieldName> = new Set(["number", "expiry", "cvv", "pin", "iban"]);

interface FieldInputProps {
  readonly field: FormFieldName;
  readonly label: string;
  readonly value: string;
  readonly strings: Strings;
  readonly revealed: boolean;
  readonly inputRef?: Ref<HTMLInputElement>;
  readonly onChange: (value: string) => void;
  readonly onReveal: () => void;
  readonly onGenerate?: () => void;
}

function FieldInput(props: FieldInputProps) {
  const { field, label, value, strings, revealed, inputRef, onChange, onReveal, onGenerate } = props;
  const id = useId();
  const shape = fieldTable[field];
  const className = `editor-input${shape.mono ? " mono" : ""}`;
  const direction = shape.ltr ? "ltr" : "auto";
  return (
    <div className="editor-field">
      <label htmlFor={id}>{label}</label>
      {shape.multiline ? (
        <textarea
          id={id}
          className={className}
          rows={4}
          dir={direction}
          maxLength={shape.limit}
          value={value}
          onChange={(event) => {
            onChange(event.target.value);
          }}
        />
      ) : (
        <div className="editor-input-row">
          <input
            id={id}
            ref={inputRef}
            className={className}
            type={shape.secret && !revealed ? "password" : "text"}
            dir={direction}
            maxLength={shape.limit}
            autoComplete="off"
            spellCheck={false}
            autoCorrect="off"
            autoCapitalize="off"
            value={value}
            onChange={(event) => {
              onChange(event.target.value);
            }}
          />
          {shape.secret && (
            <button
              type="button"
              className="button outline small"
              aria-label={`${revealed ? strings.hide : strings.show} ${label}`}
              aria-pressed={revealed}
              onClick={onReveal}
            >
              {revealed ? <EyeOff aria-hidden="true" /> : <Eye aria-hidden="true" />}
              <span>{revealed ? strings.hide : strings.show}</span>
            </button>
          )}
          {onGenerate !== undefined && (
            <button type="button" className="button outline small" onClick={onGenerate}>
              <WandSparkles aria-hidden="true" />
              <span>{strings.gen.generate}</span>
            </button>
          )}
        </div>
      )}
    </div>
  );
}

function generatedPassword(props: ItemEditorProps): string {
  const options = (props.generatorOptions ?? (() => localSettings().generator()))();
  return randomPassword(usablePasswordOptions(options.password));
}

function startFields(props: ItemEditorProps): ItemFields {
  const start =
    props.detail === null
      ? { ...newItemFields(props.kind), folderId: props.sectionId, password: props.password ?? "" }
      : editorFields(props.detail.data);
  const fresh = props.newPassword === true ? { password: generatedPassword(props) } : {};
  return { ...start, ...fresh, ...props.initial?.fields };
}

function startError(strings: Strings, initial: ItemEditorProps["initial"]): string {
  const error = initial?.error;
  if (error === undefined) return "";
  return Object.hasOwn(strings.errors, error) ? errorText(strings, error) : error;
}

export function ItemEditor(props: ItemEditorProps) {
  const { session, strings, display, detail, run } = props;
  const isNew = detail === null;
  const [fields, setFields] = useState<ItemFields>(() => startFields(props));
  const [base] = useState<ItemFields>(() => (detail === null ? startFields(props) : editorFields(detail.data)));
  const [revealed, setRevealed] = useState<ReadonlySet<FormFieldName>>(
    () => new Set(props.newPassword === true ? ["password"] : []),
  );
  const [target, setTarget] = useState(personal);
  const [error, setError] = useState(() => startError(strings, props.initial));
  const [saving, setSaving] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  const passwordRef = useRef<HTMLInputElement>(null);

  const sharedVaults = useMemo(
    () => (isNew ? (props.sharedVaults ?? session.sharedVaults()).filter((vault) => vault.editable) : []),
    [isNew, props.sharedVaults, session],
  );
  const shared = isNew ? target !== personal : detail.vault !== null;
  const choices = useMemo(
    () => sectionChoices(props.sections, fields.folderId, listCollator(display.shownLanguage)),
    [props.sections, fields.folderId, display.shownLanguage],
  );

  const newPassword = props.newPassword === true;
  useEffect(() => {
    if (newPassword) passwordRef.current?.focus();
    else if (isNew) nameRef.current?.focus();
  }, [isNew, newPassword]);

  const set = <K extends keyof ItemFields>(field: K, value: ItemFields[K]) => {
    setFields((current) => ({ ...current, [field]: value }));
  };
  const reveal = (field: FormFieldName, on: boolean) => {
    setRevealed((current) => {
      const next = new Set(current);
      if (on) next.add(field);
      else next.delete(field);
      return next;
    });
  };
  const generate = () => {
    set("password", generatedPassword(props));
    reveal("password", true);
  };

  const save = async (event: SyntheticEvent) => {
    event.preventDefault();
    if (saving) return;
    const candidate = prepareSave(fields, detail?.data ?? null, { shared });
    if (!candidate.ok) {
      setError(
        candidate.error === "name_required"
          ? strings.nameRequired
          : fill(strings.invalidField, { field: strings.fields[candidate.label] }),
      );
      return;
    }
    setError("");
    setSaving(true);
    const answer = await writeThroughRunner(run, session, () =>
      detail === null
        ? session.saveItem(null, candidate.payload, 0, target === personal ? undefined : { collectionId: target })
        : session.saveItem(detail.id, candidate.payload, detail.version),
    );
    setSaving(false);
    if (answer.ok) {
      props.onSaved(answer.id);
    } else if (answer.error === "version_conflict" && detail !== null) {
      props.onConflict({
        id: detail.id,
        base,
        mine: readItemPayload(candidate.payload) ?? candidate.fields,
        attempted: candidate.payload,
        theirs: answer.theirs ?? null,
      });
    } else {
      setError(errorText(strings, answer.error));
    }
  };

  const kind = itemKinds.includes(fields.kind) ? fields.kind : "login";
  return (
    <form className="editor" noValidate onSubmit={(event) => void save(event)}>
      <h3 className="editor-heading">
        {isNew ? strings.newTitle[kind] : fill(strings.editTitle, { name: detail.data.name })}
      </h3>
      {isNew && (
        <div className="editor-kinds" role="group" aria-label={strings.kinds.all}>
          {itemKinds.map((choice) => (
            <button
              key={choice}
              type="button"
              className={choice === kind ? "editor-chip current" : "editor-chip"}
              aria-pressed={choice === kind}
              onClick={() => {
                setFields((current) => withKind(current, choice));
              }}
            >
              {strings.kinds[choice]}
            </button>
          ))}
        </div>
      )}
      {sharedVaults.length > 0 && (
        <LabelledSelect
          fieldClass="editor-field"
          selectClass="editor-input"
          label={strings.saveIn}
          value={target}
          choices={[
            { value: personal, label: strings.personalVault },
            ...sharedVaults.map((vault) => ({ value: vault.id, label: fill(strings.shared, { vault: vault.name }) })),
          ]}
          onValue={setTarget}
        />
      )}
      {kindFields[kind].map((field) => (
        <FieldInput
          key={field}
          field={field}
          label={strings.fields[field]}
          value={fields[field]}
          strings={strings}
          revealed={revealed.has(field)}
          {...(field === "name" ? { inputRef: nameRef } : field === "password" ? { inputRef: passwordRef } : {})}
          onChange={(value) => {
            set(field, digitFields.has(field) ? westernDigits(value) : value);
          }}
          onReveal={() => {
            reveal(field, !revealed.has(field));
          }}
          {...(field === "password" ? { onGenerate: generate } : {})}
        />
      ))}
      <LabelledSelect
        fieldClass="editor-field"
        selectClass="editor-input"
        label={strings.importanceField}
        value={fields.importance}
        choices={importanceLevels.map((level) => ({ value: level, label: strings.importance[level] }))}
        onValue={(level) => {
          set("importance", level);
        }}
      />
      {!shared && (
        <LabelledSelect
          fieldClass="editor-field"
          selectClass="editor-input"
          label={strings.sectionField}
          value={fields.folderId}
          choices={choices.map((choice) => ({ value: choice.id, label: choice.name ?? strings.noSection }))}
          onValue={(folderId) => {
            set("folderId", folderId);
          }}
        />
      )}
      <LabelledCheckbox
        className="editor-check"
        label={strings.favorite}
        checked={fields.favorite}
        onChecked={(favorite) => {
          set("favorite", favorite);
        }}
      />
      <p className="line error-line" role="alert">
        {error}
      </p>
      <EditorActions
        strings={strings}
        saving={saving}
        saveLabel={strings.save}
        otherLabel={strings.cancel}
        onOther={props.onCancel}
      />
    </form>
  );
}
