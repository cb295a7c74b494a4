// The Vault tab: header with count, search, sort and "Add"; kind tabs; sections; the review panel;
// the list; and the side panel's item view, editor and conflict screen.
import { CreditCard, KeyRound, Landmark, Plus, Search, X } from "lucide-react";
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from "react";
import {
  filterRows,
  itemKinds,
  listCollator,
  preselectedSection,
  prepareRows,
  resolveSectionFilter,
  reviewRows,
  searchQuery,
  sortRows,
  vaultTabRows,
  type ListRow,
} from "../../../items";
import type { ItemDetail, ItemKind, ItemSummary, VaultSort } from "../../../session";
import { focusOnArrival } from "../../shell/focus";
import { errorText, fill, itemsCountText, type Strings } from "../../text";
import type { SidePanelContent, TabScreenProps } from "../types";
import { requestImportCard } from "../settings/import-request";
import { openEditor, type EditorRequest } from "./editor-slot";
import { ItemList, rowOpener } from "./ItemList";
import { ItemView, type PanelMessage } from "./ItemView";
import { ReviewPanel } from "./ReviewPanel";
import { SectionBar } from "./SectionBar";
import { useVaultData } from "./vault-data";
import { useVaultView } from "./view-state";

export { ItemList } from "./ItemList";
export { ItemTile } from "./ItemTile";
export { useVaultData } from "./vault-data";
export { forgetVaultView, useVaultView } from "./view-state";
export { openEditor, type EditorContext, type EditorRequest } from "./editor-slot";

const kindIcons = { login: KeyRound, card: CreditCard, bank: Landmark } as const;
const sortOrders: readonly VaultSort[] = ["default", "date", "importance"];

/** What the side panel shows: nothing, an item (with the panel message), or the editor. */
export type PanelState =
  | null
  | { readonly kind: "view"; readonly id: string; readonly message: PanelMessage | null; readonly round: number }
  | { readonly kind: "editor"; readonly request: EditorRequest; readonly returnTo: string | null };

/** Rows prepared once per load and language, sorted once per order. */
export function useSortedRows(
  items: readonly ItemSummary[] | null,
  language: "ar" | "en",
  order: VaultSort,
): ListRow[] {
  const prepared = useMemo(() => prepareRows(items ?? [], language), [items, language]);
  return useMemo(() => sortRows(prepared, order, listCollator(language)), [prepared, order, language]);
}

export function SearchField({
  strings,
  value,
  onChange,
}: {
  readonly strings: Strings;
  readonly value: string;
  readonly onChange: (value: string) => void;
}) {
  const id = useId();
  return (
    <div className="search-field">
      <label htmlFor={id} className="visually-hidden">
        {strings.searchLabel}
      </label>
      <Search aria-hidden="true" className="search-icon" />
      <input
        id={id}
        type="search"
        className="input"
        placeholder={strings.search}
        value={value}
        autoComplete="off"
        spellCheck={false}
        onChange={(event) => {
          onChange(event.target.value);
        }}
      />
      {value !== "" && (
        <button
          type="button"
          className="button ghost icon small search-clear"
          aria-label={strings.clearSearch}
          title={strings.clearSearch}
          onClick={() => {
            onChange("");
          }}
        >
          <X aria-hidden="true" />
        </button>
      )}
    </div>
  );
}

/** The newest value, for callbacks that should not re-run the effects they are used in. */
function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}

/**
 * The panel the vault screens share: the item view, the editor, and what they do on save, delete and
 * conflict. Kept in the tab; each change is handed to the shell's side panel.
 */
export function usePanel(
  props: TabScreenProps,
  items: readonly ItemSummary[] | null,
  sections: EditorRequest["sections"],
  reload: () => Promise<void>,
) {
  const { session, strings, status, panelOpen, host } = props;
  const language = props.display.shownLanguage;
  const [panel, setPanel] = useState<PanelState>(null);
  const offline = status.offline === true;
  const summary = panel?.kind === "view" ? items?.find((item) => item.id === panel.id) : undefined;
  const name = summary?.name ?? "";
  const version = summary?.version ?? 0;
  // Handing content to the shell re-renders it, and with it this tab: the effect below must depend only
  // on what the panel shows, so the shell's callbacks are read when called.
  const actions = useLatest({ openPanel: props.openPanel, closePanel: props.closePanel, run: props.run, reload });

  const view = useCallback((id: string, message: PanelMessage | null = null) => {
    setPanel((current) => ({ kind: "view", id, message, round: current?.kind === "view" ? current.round + 1 : 0 }));
  }, []);

  const edit = useCallback((request: EditorRequest) => {
    setPanel({ kind: "editor", request, returnTo: request.detail?.id ?? null });
  }, []);

  // The user closed the panel (Escape, overlay, close button, another tab): forget what it showed.
  const wasOpen = useRef(false);
  useEffect(() => {
    if (wasOpen.current && !panelOpen) setPanel(null);
    wasOpen.current = panelOpen;
  }, [panelOpen]);

  useEffect(() => {
    if (panel === null) return;
    const close = () => {
      setPanel(null);
      actions.current.closePanel();
    };
    const reloadThen = (next: () => void) => {
      void actions.current.reload().then(next);
    };
    // Closing gives the focus back to the item's row; a new item's editor, to what opened it.
    const shownId = panel.kind === "view" ? panel.id : panel.returnTo;
    const open = (content: SidePanelContent) => {
      actions.current.openPanel(shownId === null ? content : { ...content, returnFocus: () => rowOpener(shownId) });
    };
    if (panel.kind === "view") {
      open({
        title: name,
        body: (
          <ItemView
            // Rebuilt whenever the item's version changes.
            key={`${panel.id}:${String(version)}:${String(panel.round)}`}
            session={session}
            strings={strings}
            offline={offline}
            host={host}
            sections={sections}
            id={panel.id}
            message={panel.message}
            onEdit={(detail: ItemDetail) => {
              edit({
                detail,
                kind: detail.data.kind === "card" || detail.data.kind === "bank" ? detail.data.kind : "login",
                sectionId: "",
                sections,
              });
            }}
            onDeleted={() => {
              close();
              reloadThen(() => undefined);
            }}
            onConflict={() => {
              reloadThen(() => {
                view(panel.id, { text: errorText(strings, "version_conflict"), tone: "error" });
              });
            }}
            onMessage={(message) => {
              setPanel({ ...panel, message });
            }}
          />
        ),
      });
      return;
    }
    const { request, returnTo } = panel;
    open(
      openEditor(request, {
        session,
        strings,
        display: { shownLanguage: language },
        run: (action, successText) => actions.current.run(action, successText),
        openPanel: open,
        onSaved: (id) => {
          reloadThen(() => {
            view(id, { text: strings.saved, tone: "ok" });
          });
        },
        onCancel: () => {
          if (returnTo === null) close();
          else view(returnTo);
        },
        onDropped: (id) => {
          reloadThen(() => {
            if (id === null) close();
            else view(id);
          });
        },
      }),
    );
  }, [panel, name, version, offline, sections, strings, language, session, host, view, edit, actions]);

  return { panel, view, edit, selectedId: panel?.kind === "view" ? panel.id : null };
}

export function VaultTab(props: TabScreenProps) {
  const { session, strings, display, status, showStatus, setSharedVaultCount } = props;
  const language = display.shownLanguage;
  const offline = status.offline === true;
  const [view, change] = useVaultView(session);
  const { data, reload, setSections } = useVaultData({
    session,
    showStatus,
    setSharedVaultCount,
    newestFirst: view.sort === "date",
  });
  const { edit, view: openView, selectedId } = usePanel(props, data.items, data.sections, reload);

  const sorted = useSortedRows(data.items, language, view.sort);
  const tabRows = useMemo(() => vaultTabRows(sorted, data.sharedVaults.length > 0), [sorted, data.sharedVaults]);
  const section = resolveSectionFilter(view.section, data.sections);
  const query = searchQuery(view.search, language);
  const listView = useMemo(
    () => filterRows(tabRows, { section, kind: view.kind, query }),
    [tabRows, section, view.kind, query],
  );
  const review = useMemo(() => reviewRows(tabRows, listCollator(language)), [tabRows, language]);

  const openReview = async (item: ItemSummary) => {
    const detail = await session.item(item.id);
    if (detail === null) {
      openView(item.id);
      return;
    }
    edit({ detail, kind: item.kind, sectionId: "", sections: data.sections });
  };

  // The first rows show while the rest of the vault opens; a search covers every item only after.
  const searching = !data.complete && query !== "";
  const waiting = data.items === null || (!data.complete && listView.rows.length === 0);
  const emptyText =
    query !== ""
      ? strings.noResults
      : section !== "all" && section !== "favorites"
        ? strings.sectionEmpty
        : strings.empty;

  return (
    <section className="vault-tab" aria-labelledby="vault-title">
      <header className="vault-header">
        <div className="vault-title-block">
          <h1 id="vault-title" ref={focusOnArrival} tabIndex={-1}>
            {strings.vaultTitle}
          </h1>
          <p className="vault-count">
            {data.complete
              ? fill(itemsCountText(strings, language, tabRows.length), { count: tabRows.length })
              : strings.loading}
          </p>
        </div>
        <div className="vault-controls">
          <SearchField
            strings={strings}
            value={view.search}
            onChange={(search) => {
              change({ search });
            }}
          />
          <select
            className="input sort-select"
            aria-label={strings.sortLabel}
            value={view.sort}
            onChange={(event) => {
              const sort = sortOrders.find((order) => order === event.target.value);
              if (sort !== undefined) change({ sort });
            }}
          >
            {sortOrders.map((order) => (
              <option key={order} value={order}>
                {strings.sort[order]}
              </option>
            ))}
          </select>
          <button
            type="button"
            className="button primary"
            disabled={offline}
            onClick={() => {
              edit({
                detail: null,
                kind: view.kind,
                sectionId: preselectedSection(section, data.sections),
                sections: data.sections,
              });
            }}
          >
            <Plus aria-hidden="true" />
            {strings.add}
          </button>
        </div>
      </header>

      <div className="kind-tabs" role="tablist" aria-label={strings.kindsLabel}>
        {itemKinds.map((kind: ItemKind) => {
          const Icon = kindIcons[kind];
          return (
            <button
              key={kind}
              type="button"
              role="tab"
              aria-selected={view.kind === kind}
              className={view.kind === kind ? "kind-tab current" : "kind-tab"}
              onClick={() => {
                change({ kind });
              }}
            >
              <Icon aria-hidden="true" />
              <span>{strings.kinds[kind]}</span>
              <span className="count-badge">{listView.kindCounts[kind]}</span>
            </button>
          );
        })}
      </div>

      <SectionBar
        session={session}
        strings={strings}
        sections={data.sections}
        selected={section}
        offline={offline}
        onSelect={(filter) => {
          change({ section: filter });
        }}
        onSections={setSections}
      />

      {review.length > 0 && query === "" && (
        <ReviewPanel rows={review} strings={strings} offline={offline} onReview={(item) => void openReview(item)} />
      )}

      {searching && (
        <p className="line busy-line" role="status">
          {strings.searching}
        </p>
      )}
      {waiting ? (
        !searching && <p className="line busy-line">{strings.loading}</p>
      ) : listView.rows.length === 0 ? (
        <div className="empty-box">
          <p>{emptyText}</p>
          {data.items.length === 0 && !offline && (
            <p className="empty-import">
              {strings.importFromEmpty}{" "}
              <button
                type="button"
                className="button ghost small"
                onClick={() => {
                  requestImportCard();
                  props.showTab("settings");
                }}
              >
                {strings.importFromEmptyAction}
              </button>
            </p>
          )}
        </div>
      ) : (
        <ItemList
          rows={listView.rows}
          strings={strings}
          language={language}
          caption={strings.listLabel}
          selectedId={selectedId}
          onOpen={(item) => {
            openView(item.id);
          }}
        />
      )}
    </section>
  );
}
