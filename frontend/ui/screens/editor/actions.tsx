// The side panel's closing row: save (which says it is working) and the way out; both wait while a save runs.
import type { Strings } from "../../text";

export function EditorActions(props: {
  readonly strings: Strings;
  readonly saving: boolean;
  readonly saveLabel: string;
  /** Absent: the save button submits the form it stands in. */
  readonly onSave?: () => void;
  readonly otherLabel: string;
  readonly onOther: () => void;
}) {
  const { strings, saving, onSave } = props;
  return (
    <div className="editor-actions">
      <button
        type={onSave === undefined ? "submit" : "button"}
        className="button primary"
        disabled={saving}
        onClick={onSave}
      >
        {saving ? strings.loading : props.saveLabel}
      </button>
      <button type="button" className="button outline" disabled={saving} onClick={props.onOther}>
        {props.otherLabel}
      </button>
    </div>
  );
}
