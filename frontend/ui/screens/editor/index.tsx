// The item editor and the conflict screen; the vault screens' side panel decides which one shows.
import type { Folder, ItemDetail, ItemKind } from "../../../session";
import type { ItemEditorProps } from "./ItemEditor";
import "./editor.css";

export { ConflictScreen, mergeFieldLabel, type ConflictScreenProps } from "./ConflictScreen";
export { ItemEditor, type ConflictInput, type ItemEditorProps } from "./ItemEditor";

/** What the side panel's editor opens with. */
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
  /** Opens to replace the password: a new one generated, shown and focused ("Change password"). */
  readonly newPassword?: boolean;
  /** Where the form starts: typed values and an error (the catalogue shows checks this way). */
  readonly initial?: ItemEditorProps["initial"];
}
