// The Teams tab: one section per shared vault, in the session's order, with the Vault tab's search.
import { useMemo } from "react";
import { searchQuery, teamRows } from "../../../items";
import { focusOnArrival } from "../../shell/focus";
import { fill, itemsCountText } from "../../text";
import type { TabScreenProps } from "../types";
import { ItemList, ItemPanel, useSortedRows, usePanel, useVaultData, useVaultView } from "../vault";

export function TeamsTab(props: TabScreenProps) {
  const { session, strings, display, showStatus, setSharedVaultCount } = props;
  const language = display.shownLanguage;
  const [view] = useVaultView(session);
  const { data, reload } = useVaultData({ session, showStatus, setSharedVaultCount });
  const { panelProps, view: openView, selectedId } = usePanel(props, data.items, data.sections, reload);
  const sorted = useSortedRows(data.items, language, view.sort);
  const query = searchQuery(view.search, language);
  const vaults = useMemo(
    () =>
      data.sharedVaults.map((vault) => ({
        vault,
        total: teamRows(sorted, vault.name, "").length,
        rows: teamRows(sorted, vault.name, query),
      })),
    [data.sharedVaults, sorted, query],
  );

  return (
    <section className="teams-tab" aria-labelledby="teams-title">
      <header className="vault-header">
        <div className="vault-title-block">
          <h1 id="teams-title" ref={focusOnArrival} tabIndex={-1}>
            {strings.tabs.teams}
          </h1>
          <p className="vault-count">{strings.teamsSubtitle}</p>
        </div>
      </header>
      <p className="notice-box info">{strings.teamsManage}</p>
      {data.items === null && <p className="line busy-line">{strings.loading}</p>}
      {data.items !== null &&
        vaults.map(({ vault, total, rows }) => (
          <section key={vault.id} className="team-vault" aria-label={vault.name}>
            <h2 className="team-heading">
              <span dir="auto">{vault.name}</span>
              <span className="count-badge">
                {fill(itemsCountText(strings, display.shownLanguage, total), { count: total })}
              </span>
              {!vault.editable && <span className="count-badge muted">{strings.readOnly}</span>}
            </h2>
            {rows.length === 0 ? (
              <p className="empty-box">{total === 0 ? strings.teamsEmptyVault : strings.noResults}</p>
            ) : (
              <ItemList
                rows={rows}
                strings={strings}
                language={language}
                caption={vault.name}
                selectedId={selectedId}
                onOpen={(item) => {
                  openView(item.id);
                }}
              />
            )}
          </section>
        ))}
      <ItemPanel {...panelProps} />
    </section>
  );
}
