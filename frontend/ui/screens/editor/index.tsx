// The editor and the conflict screen as the side panel shows them. One editor per request: opening
// another item or another new-item kind starts afresh, and each version of theirs gets a new conflict screen.
import { useSyncExternalStore } from "react";
import type { GeneratorOptions } from "../../../generator";
import type { Folder, ItemDetail, ItemKind, SharedVault, VaultSession } from "../../../session";
import type { RunAction } from "../../shell/runner";
import type { Strings } from "../../text";
import type { DisplaySettings, SidePanelContent } from "../types";
import { ConflictScreen } from "./ConflictScreen";
import { ItemEditor, type ConflictInput, type ItemEditorProps } from "./ItemEditor";
import "./editor.css";

export { ConflictScreen, mergeFieldLabel, type ConflictScreenProps } from "./ConflictScreen";
export { ItemEditor, type ConflictInput, type ItemEditorProps } from "./ItemEditor";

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
  /** Where the form starts: typed values and an error (the catalogue shows checks this way). */
  readonly initial?: ItemEditorProps["initial"];
}

export interface EditorContext {
  readonly session: VaultSession;
  readonly strings: Strings;
  readonly display: Pick<DisplaySettings, "shownLanguage">;
  /** The shell's runner (busy flag, changed status); without it the session is called directly. */
  readonly run?: RunAction;
  /** Lets the panel's title follow the screen ("Edit conflict"); without it the title stays. */
  readonly openPanel?: (content: SidePanelContent) => void;
  /** Editable shared vaults for "Save in"; the session's when absent. */
  readonly sharedVaults?: readonly SharedVault[];
  readonly generatorOptions?: () => GeneratorOptions;
  /** After a save: the list reloads and the panel shows the saved item with "Saved.". */
  readonly onSaved: (id: string) => void;
  /** "Cancel": back to the item view of an existing item, the panel closes for a new one. */
  readonly onCancel: () => void;
  /** "Drop mine": the list reloads, then the view of `id` or, for null, the panel closes. */
  readonly onDropped: (id: string | null) => void;
}

type Stage =
  | { readonly screen: "editor" }
  | { readonly screen: "conflict"; readonly conflict: ConflictInput; readonly round: number };

interface Flow {
  readonly key: number;
  stage: Stage;
  readonly listeners: Set<() => void>;
}

const direct: RunAction = (action) => action();

// Kept per request object, so a panel redrawn for the same request keeps its screen.
const flows = new WeakMap<EditorRequest, Flow>();
let flowCount = 0;

function flowOf(request: EditorRequest): Flow {
  let flow = flows.get(request);
  if (flow === undefined) {
    flowCount += 1;
    flow = { key: flowCount, stage: { screen: "editor" }, listeners: new Set() };
    flows.set(request, flow);
  }
  return flow;
}

function showConflict(flow: Flow, conflict: ConflictInput): void {
  const round = flow.stage.screen === "conflict" ? flow.stage.round + 1 : 0;
  flow.stage = { screen: "conflict", conflict, round };
  for (const listener of flow.listeners) listener();
}

function titleOf(strings: Strings, request: EditorRequest, stage: Stage): string {
  if (stage.screen === "conflict") return strings.conflictTitle;
  return request.detail === null ? strings.add : strings.edit;
}

function EditorFlow({ request, context }: { readonly request: EditorRequest; readonly context: EditorContext }) {
  const flow = flowOf(request);
  const stage = useSyncExternalStore(
    (listener) => {
      flow.listeners.add(listener);
      return () => flow.listeners.delete(listener);
    },
    () => flow.stage,
  );
  const toConflict = (conflict: ConflictInput) => {
    showConflict(flowOf(request), conflict);
    context.openPanel?.(editorPanel(request, context));
  };
  const { session, strings } = context;
  const run = context.run ?? direct;
  if (stage.screen === "conflict") {
    return (
      <ConflictScreen
        key={stage.round}
        session={session}
        strings={strings}
        run={run}
        conflict={stage.conflict}
        onSaved={context.onSaved}
        onDropped={context.onDropped}
        onConflict={toConflict}
      />
    );
  }
  const props: ItemEditorProps = {
    session,
    strings,
    display: context.display,
    run,
    detail: request.detail,
    kind: request.kind,
    sectionId: request.sectionId,
    sections: request.sections,
    ...(request.password === undefined ? {} : { password: request.password }),
    ...(request.initial === undefined ? {} : { initial: request.initial }),
    ...(context.sharedVaults === undefined ? {} : { sharedVaults: context.sharedVaults }),
    ...(context.generatorOptions === undefined ? {} : { generatorOptions: context.generatorOptions }),
    onSaved: context.onSaved,
    onCancel: context.onCancel,
    onConflict: toConflict,
  };
  return <ItemEditor {...props} />;
}

/** What the side panel shows for an editor request: the editor, then any conflict screen it leads to. */
export function editorPanel(request: EditorRequest, context: EditorContext): SidePanelContent {
  const flow = flowOf(request);
  return {
    title: titleOf(context.strings, request, flow.stage),
    body: <EditorFlow key={flow.key} request={request} context={context} />,
  };
}
