// The one place the side panel of the vault screens is drawn: the item view, the editor or the
// conflict screen, as `PanelState` says. What each ends with goes back to the reducer as an action.
import type { Dispatch } from "react";
import type { GeneratorOptions } from "../../../generator";
import type { Folder, Host, ItemSummary, SharedVault, VaultSession } from "../../../session";
import type { RunAction } from "../../shell/runner";
import { SidePanel } from "../../shell/SidePanel";
import { errorText, type Strings } from "../../text";
import { ConflictScreen, ItemEditor, type ItemEditorProps } from "../editor";
import type { DisplaySettings, SidePanelContent } from "../types";
import { rowOpener } from "./ItemList";
import { ItemView } from "./ItemView";
import { panelItemId, type PanelAction, type PanelState } from "./panel";

/** How an editor ends, when its owner does more than go back to the list (the generator, the editor page). */
export interface PanelEnds {
  readonly saved: (id: string) => void;
  readonly cancelled: () => void;
  /** "Drop mine": the id of their version, or null when it was deleted. */
  readonly dropped: (id: string | null) => void;
}

export interface ItemPanelProps {
  readonly panel: PanelState;
  readonly dispatch: Dispatch<PanelAction>;
  readonly session: VaultSession;
  readonly strings: Strings;
  readonly display: Pick<DisplaySettings, "shownLanguage">;
  readonly run: RunAction;
  readonly host: Host | null;
  readonly offline: boolean;
  readonly sections: readonly Folder[];
  /** The listed items: the viewed item's name titles the panel, and a new version redraws it. */
  readonly items: readonly ItemSummary[] | null;
  /** Reloads the list after a write. */
  readonly reload: () => Promise<void>;
  readonly sharedVaults?: readonly SharedVault[];
  readonly generatorOptions?: () => GeneratorOptions;
  /** Without them: a save shows the saved item with "Saved.", "Cancel" goes back to the item, "Drop mine" to theirs. */
  readonly ends?: PanelEnds;
}

function listEnds(props: ItemPanelProps): PanelEnds {
  const { dispatch, reload, strings, panel } = props;
  const returnTo = panelItemId(panel);
  return {
    saved: (id) => {
      void reload().then(() => {
        dispatch({ type: "view", id, message: { text: strings.saved, tone: "ok" } });
      });
    },
    cancelled: () => {
      dispatch(returnTo === null ? { type: "close" } : { type: "view", id: returnTo });
    },
    dropped: (id) => {
      void reload().then(() => {
        dispatch(id === null ? { type: "close" } : { type: "view", id });
      });
    },
  };
}

/** What the panel shows for `props.panel`, or null when it is closed. */
export function panelContent(props: ItemPanelProps): SidePanelContent | null {
  const { panel, dispatch, session, strings, run, reload } = props;
  if (panel === null) return null;
  const shownId = panelItemId(panel);
  // Closing gives the focus back to the item's row; a new item's editor, to what opened it.
  const returnFocus = shownId === null ? {} : { returnFocus: () => rowOpener(shownId) };
  if (panel.kind === "view") {
    const summary = props.items?.find((item) => item.id === panel.id);
    return {
      title: summary?.name ?? "",
      ...returnFocus,
      body: (
        <ItemView
          // Rebuilt whenever the item's version changes.
          key={`${panel.id}:${String(summary?.version ?? 0)}:${String(panel.round)}`}
          session={session}
          strings={strings}
          offline={props.offline}
          host={props.host}
          sections={props.sections}
          id={panel.id}
          message={panel.message}
          onEdit={(detail) => {
            const kind = detail.data.kind === "card" || detail.data.kind === "bank" ? detail.data.kind : "login";
            dispatch({ type: "edit", request: { detail, kind, sectionId: "", sections: props.sections } });
          }}
          onDeleted={() => {
            dispatch({ type: "close" });
            void reload();
          }}
          onConflict={() => {
            void reload().then(() => {
              dispatch({
                type: "view",
                id: panel.id,
                message: { text: errorText(strings, "version_conflict"), tone: "error" },
              });
            });
          }}
          onMessage={(message) => {
            dispatch({ type: "message", message });
          }}
        />
      ),
    };
  }
  const ends = props.ends ?? listEnds(props);
  const onConflict: ItemEditorProps["onConflict"] = (conflict) => {
    dispatch({ type: "conflict", conflict });
  };
  if (panel.kind === "conflict") {
    return {
      title: strings.conflictTitle,
      ...returnFocus,
      body: (
        <ConflictScreen
          key={panel.round}
          session={session}
          strings={strings}
          run={run}
          conflict={panel.conflict}
          onSaved={ends.saved}
          onDropped={ends.dropped}
          onConflict={onConflict}
        />
      ),
    };
  }
  const { request } = panel;
  return {
    title: request.detail === null ? strings.add : strings.edit,
    ...returnFocus,
    body: (
      <ItemEditor
        key={panel.round}
        session={session}
        strings={strings}
        display={props.display}
        run={run}
        detail={request.detail}
        kind={request.kind}
        sectionId={request.sectionId}
        sections={request.sections}
        {...(request.password === undefined ? {} : { password: request.password })}
        {...(request.newPassword === true ? { newPassword: true } : {})}
        {...(request.initial === undefined ? {} : { initial: request.initial })}
        {...(props.sharedVaults === undefined ? {} : { sharedVaults: props.sharedVaults })}
        {...(props.generatorOptions === undefined ? {} : { generatorOptions: props.generatorOptions })}
        onSaved={ends.saved}
        onCancel={ends.cancelled}
        onConflict={onConflict}
      />
    ),
  };
}

/** The side panel dialog over the owning tab; closing it (Escape, overlay, the close button) closes the panel. */
export function ItemPanel(props: ItemPanelProps) {
  const { dispatch } = props;
  return (
    <SidePanel
      strings={props.strings}
      content={panelContent(props)}
      onClose={() => {
        dispatch({ type: "close" });
      }}
    />
  );
}
