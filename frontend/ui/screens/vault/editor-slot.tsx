// Where the item editor plugs into the vault screens. The list's "Add", the review panel and the item
// view's "Edit" call `openEditor`; it answers what the side panel shows. Until the editor lands this
// shows a placeholder; the editor replaces the body below with its own component and keeps the shape.
import type { Folder, ItemDetail, ItemKind, SessionStatus, VaultSession } from "../../../session";
import type { Strings } from "../../text";
import type { DisplaySettings, SidePanelContent } from "../types";

export interface EditorRequest {
  /** The item to change, or null for a new one. */
  readonly detail: ItemDetail | null;
  /** The kind of a new item. */
  readonly kind: ItemKind;
  /** Section id preselected for a new item, "" for none. */
  readonly sectionId: string;
  readonly sections: readonly Folder[];
  /** A password to prefill (from the generator). */
  readonly password?: string;
}

export interface EditorContext {
  readonly session: VaultSession;
  readonly status: SessionStatus;
  readonly strings: Strings;
  readonly display: DisplaySettings;
  /** After a save: the list reloads and the panel shows the saved item with "Saved.". */
  readonly onSaved: (id: string) => void;
  /** "Cancel": back to the item view of an existing item, the panel closes for a new one. */
  readonly onCancel: () => void;
  /** "Drop mine" on the conflict screen: the list reloads, then the view of `id` or, for null, nothing. */
  readonly onDropped: (id: string | null) => void;
}

export function openEditor(request: EditorRequest, context: EditorContext): SidePanelContent {
  const { strings } = context;
  return {
    title: request.detail === null ? strings.add : strings.edit,
    body: (
      <div className="editor-slot">
        <p>{request.detail === null ? strings.newTitle[request.kind] : strings.edit}</p>
        <button type="button" className="button outline" onClick={context.onCancel}>
          {strings.cancel}
        </button>
      </div>
    ),
  };
}
