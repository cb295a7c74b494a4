// The item editor and the conflict screen; the vault screens' side panel decides which one shows.
import type { ItemEditorProps } from "./ItemEditor";
import "./editor.css";

export { ConflictScreen, mergeFieldLabel, type ConflictScreenProps } from "./ConflictScreen";
export { ItemEditor, type ConflictInput, type ItemEditorProps } from "./ItemEditor";

/** What the side panel's editor opens with: the editor's own inputs, without the session and the outcomes. */
export type EditorRequest = Pick<
  ItemEditorProps,
  "detail" | "kind" | "sectionId" | "sections" | "password" | "newPassword" | "initial"
>;
