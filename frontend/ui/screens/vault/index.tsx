// The Vault tab: header with count, search, sort and "Add"; kind tabs; sections; the review panel;
// the list; and the side panel (item view, editor, conflict screen).
import { CreditCard, KeyRound, Landmark, Plus, Search, X } from "lucide-react";
import { useCallback, useId, useMemo, useReducer, useState } from "react";
import {
  filterRows,
  itemKinds,
  listCollator,
  preselectedSection,
  prepareRows,
  resolveSectionFilter,
  reviewRows,
  rowSorter,
  searchQuery,
  vaultTabRows,
  type ListRow,
} from "../../../items";
import type { ItemKind, ItemSummary, VaultSort } from "../../../session";
import { focusOnArrival } from "../../shell/focus";
import { fill, itemsCountText, type Strings } from "../../text";
import type { TabScreenProps } from "../types";
import { requestImportCard } from "../settings/import-request";
import type { EditorRequest } from "../editor";
import { ItemList } from "./ItemList";
import { ItemPanel, type ItemPanelProps } from "./ItemPanel";
import { panelReducer } from "./panel";
import { HealthPanel } from "./HealthPanel";
import { ReviewPanel } from "./ReviewPanel";
import { SectionBar } from "./SectionBar";
import { useVaultData } from "./vault-data";
import { useVaultView } from "./view-state";

export { ItemList } from "./ItemList";
export { ItemTile } from "./ItemTile";
export { useVaultData } from "./vault-data";
export { forgetVaultView, useVaultView } from "./view-state";
export { ItemPanel, panelContent, type ItemPanelProps, type PanelEnds } from "./ItemPanel";
export { panelReducer, type PanelAction, type PanelState } from "./panel";

const kindIcons = { login: KeyRound, card: CreditCard, bank: Landmark } as const;
const sortOrders: readonly VaultSort[] = ["default", "date", "importance"];

/** Rows prepared once per load and language, sorted once per order; a reload places only the rows it changed. */
export function useSortedRows(
  items: readonly ItemSummary[] | null,
  language: "ar" | "en",
  order: VaultSort,
): ListRow[] {
  const prepared = useMemo(() => prepareRows(items ?? [], language), [items, language]);
  const collator = useMemo(() => listCollator(language), [language]);
  const [sorter] = useState(rowSorter);
  return useMemo(() => sorter.sort(prepared, order, collator), [sorter, prepared, order, collator]);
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

/**
 * The panel the vault screens share, held as data by one reducer; the tab draws it with `ItemPanel`.
 */
export function usePanel(
  props: TabScreenProps,
  items: readonly ItemSummary[] | null,
  sections: EditorRequest["sections"],
  reload: () => Promise<void>,
) {
  const [panel, dispatch] = useReducer(panelReducer, null);
  const view = useCallback((id: string) => {
    dispatch({ type: "view", id });
  }, []);
  const edit = useCallback((request: EditorRequest) => {
    dispatch({ type: "edit", request });
  }, []);
  const panelProps: ItemPanelProps = {
    panel,
    dispatch,
    session: props.session,
    strings: props.strings,
    display: props.display,
    run: props.run,
    host: props.host,
    offline: props.status.offline === true,
    sections,
    items,
    reload,
  };
  return { panelProps, view, edit, selectedId: panel?.kind === "view" ? panel.id : null };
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
  const { panelProps, edit, view: openView, selectedId } = usePanel(props, data.items, data.sections, reload);

  // The rows opened early are the newest: only the date order knows its top before the whole vault is open.
  const shownItems = data.complete || view.sort === "date" ? data.items : null;
  const sorted = useSortedRows(shownItems, language, view.sort);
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

  const changePassword = async (item: ItemSummary) => {
    const detail = await session.item(item.id);
    if (detail === null) {
      openView(item.id);
      return;
    }
    edit({ detail, kind: "login", sectionId: "", sections: data.sections, newPassword: true });
  };
  const healthView = section === "health";

  // The first rows show while the rest of the vault opens; a search covers every item only after.
  const searching = !data.complete && query !== "";
  const waiting = shownItems === null || (!data.complete && listView.rows.length === 0);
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

      {!healthView && (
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
      )}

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

      {healthView ? (
        <HealthPanel
          session={session}
          strings={strings}
          language={language}
          items={data.items}
          complete={data.complete}
          offline={offline}
          run={props.run}
          reload={reload}
          onOpen={(item) => {
            openView(item.id);
          }}
          onChangePassword={(item) => void changePassword(item)}
        />
      ) : (
        <>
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
              {shownItems.length === 0 && !offline && (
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
        </>
      )}
      <ItemPanel {...panelProps} />
    </section>
  );
}
