// The side panel of the vault screens as data: which item it shows, or which editor or conflict
// screen, changed only by `panelReducer`. `ItemPanel` draws it; the tab that owns it reloads the list.
import type { ConflictInput, EditorRequest } from "../editor";
import type { PanelMessage } from "./ItemView";

export type PanelState =
  | null
  | { readonly kind: "view"; readonly id: string; readonly message: PanelMessage | null; readonly round: number }
  /** `returnTo`: the item whose view "Cancel" goes back to, null for a new item. */
  | { readonly kind: "edit"; readonly request: EditorRequest; readonly returnTo: string | null; readonly round: number }
  | {
      readonly kind: "conflict";
      readonly request: EditorRequest;
      readonly returnTo: string | null;
      readonly conflict: ConflictInput;
      readonly round: number;
    };

export type PanelAction =
  | { readonly type: "view"; readonly id: string; readonly message?: PanelMessage | null }
  | { readonly type: "message"; readonly message: PanelMessage }
  | { readonly type: "edit"; readonly request: EditorRequest }
  /** A save met a newer version: a new conflict screen for it. */
  | { readonly type: "conflict"; readonly conflict: ConflictInput }
  | { readonly type: "close" };

// Each new view, editor or conflict screen gets a round of its own, so the panel starts it afresh.
const nextRound = (state: PanelState): number => (state === null ? 0 : state.round + 1);

export function panelReducer(state: PanelState, action: PanelAction): PanelState {
  switch (action.type) {
    case "view":
      return { kind: "view", id: action.id, message: action.message ?? null, round: nextRound(state) };
    case "message":
      return state?.kind === "view" ? { ...state, message: action.message } : state;
    case "edit":
      return {
        kind: "edit",
        request: action.request,
        returnTo: action.request.detail?.id ?? null,
        round: nextRound(state),
      };
    case "conflict":
      if (state === null || state.kind === "view") return state;
      return {
        kind: "conflict",
        request: state.request,
        returnTo: state.returnTo,
        conflict: action.conflict,
        round: nextRound(state),
      };
    case "close":
      return null;
    default: {
      const never: never = action;
      return never;
    }
  }
}

/** The item whose row gets the focus back when the panel closes. */
export function panelItemId(state: PanelState): string | null {
  if (state === null) return null;
  return state.kind === "view" ? state.id : state.returnTo;
}
