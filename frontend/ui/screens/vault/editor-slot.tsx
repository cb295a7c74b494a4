// Where the item editor plugs into the vault screens. The list's "Add", the review panel and the item
// view's "Edit" call `openEditor`; it answers what the side panel shows.
import { editorPanel, type EditorContext as PanelContext, type EditorRequest } from "../editor";
import type { SidePanelContent } from "../types";

export type { EditorRequest };
export type EditorContext = PanelContext;

export function openEditor(request: EditorRequest, context: EditorContext): SidePanelContent {
  return editorPanel(request, context);
}
