// The section chips with adding, renaming and deleting sections; the rules behind the error codes are
// the session's.
import { Plus } from "lucide-react";
import { useState } from "react";
import { canSaveSectionName, sectionNameLimit } from "../../../items";
import type { Folder, FolderEdit, VaultSession } from "../../../session";
import { sectionText, type Strings } from "../../text";

interface Props {
  readonly session: VaultSession;
  readonly strings: Strings;
  readonly sections: readonly Folder[];
  /** "all", "favorites", "health" or a section id, already resolved. */
  readonly selected: string;
  readonly offline: boolean;
  readonly onSelect: (filter: string) => void;
  readonly onSections: (sections: readonly Folder[]) => void;
}

type Form =
  | { readonly kind: "add" }
  | { readonly kind: "rename"; readonly id: string }
  | { readonly kind: "remove"; readonly id: string };

export function SectionBar({ session, strings, sections, selected, offline, onSelect, onSections }: Props) {
  const [form, setForm] = useState<Form | null>(null);
  const [name, setName] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const specific = selected !== "all" && selected !== "favorites" && selected !== "health";

  const open = (next: Form, text: string) => {
    setForm(next);
    setName(text);
    setError(null);
  };

  const closeForm = () => {
    setForm(null);
    setError(null);
  };

  const submit = async (edit: FolderEdit, select: string) => {
    setSaving(true);
    setError(null);
    const result = await session.editSections(edit);
    setSaving(false);
    if (!result.ok) {
      setError(result.error);
      return;
    }
    onSections(result.folders);
    setForm(null);
    onSelect(select);
  };

  const chip = (filter: string, label: string, userText = false) => (
    <button
      key={filter}
      type="button"
      dir={userText ? "auto" : undefined}
      className={selected === filter ? "chip current" : "chip"}
      aria-pressed={selected === filter}
      onClick={() => {
        onSelect(filter);
      }}
    >
      {label}
    </button>
  );

  return (
    <div className="section-bar">
      <div className="chips" role="group" aria-label={strings.sectionsLabel}>
        {chip("all", strings.sectionsAll)}
        {chip("favorites", `★ ${strings.sectionsFavorites}`)}
        {chip("health", strings.sectionsHealth)}
        {sections.map((section) => chip(section.id, section.name, true))}
        <button
          type="button"
          className="chip add"
          aria-label={strings.sectionAdd}
          title={strings.sectionAdd}
          disabled={offline}
          onClick={() => {
            open({ kind: "add" }, "");
          }}
        >
          <Plus aria-hidden="true" />
        </button>
        {specific && form === null && (
          <>
            <button
              type="button"
              className="link-button"
              disabled={offline}
              onClick={() => {
                open({ kind: "rename", id: selected }, sections.find((s) => s.id === selected)?.name ?? "");
              }}
            >
              {strings.sectionRename}
            </button>
            <button
              type="button"
              className="link-button danger-text"
              disabled={offline}
              onClick={() => {
                open({ kind: "remove", id: selected }, "");
              }}
            >
              {strings.sectionRemove}
            </button>
          </>
        )}
      </div>

      {form !== null && form.kind !== "remove" && (
        <form
          className="section-form"
          aria-label={form.kind === "add" ? strings.sectionNew : strings.sectionRename}
          onSubmit={(event) => {
            event.preventDefault();
            if (!canSaveSectionName(name) || saving) return;
            const id = form.kind === "add" ? crypto.randomUUID() : form.id;
            void submit({ kind: form.kind, id, name: name.trim() }, id);
          }}
        >
          <label className="visually-hidden" htmlFor="section-name">
            {form.kind === "add" ? strings.sectionNew : strings.sectionRename}
          </label>
          <input
            id="section-name"
            className="input"
            value={name}
            maxLength={sectionNameLimit}
            placeholder={strings.sectionPlaceholder}
            autoComplete="off"
            spellCheck={false}
            // The form opens on request: the field is what the user came for.
            // eslint-disable-next-line jsx-a11y/no-autofocus
            autoFocus
            onChange={(event) => {
              setName(event.target.value);
            }}
          />
          <button type="submit" className="button primary small" disabled={saving || !canSaveSectionName(name)}>
            {strings.save}
          </button>
          <button type="button" className="button outline small" onClick={closeForm}>
            {strings.cancel}
          </button>
          <p className="section-note">{strings.sectionPrivacy}</p>
        </form>
      )}

      {form?.kind === "remove" && (
        <div className="confirm-box" role="group" aria-label={strings.sectionRemove}>
          <p>{strings.sectionRemoveConfirm}</p>
          <div className="item-actions">
            <button
              type="button"
              className="button danger small"
              disabled={saving || offline}
              onClick={() => void submit({ kind: "remove", id: form.id }, "all")}
            >
              {strings.sectionRemoveYes}
            </button>
            <button type="button" className="button outline small" onClick={closeForm}>
              {strings.cancel}
            </button>
          </div>
        </div>
      )}

      {error !== null && (
        <p className="line error-line" role="alert">
          {sectionText(strings, error)}
        </p>
      )}
    </div>
  );
}
