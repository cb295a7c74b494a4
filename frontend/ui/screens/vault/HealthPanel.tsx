// The Vault tab's Health view: findings counted and listed, judged by the session once the whole
// vault is open, again after every reload (a save shows at once), and gone with the tab at a lock.
import { useEffect, useId, useMemo, useState } from "react";
import { findingKinds, type Finding, type HealthReport, type ItemHealth } from "../../../health";
import type { ItemSummary, VaultSession } from "../../../session";
import type { RunAction } from "../../shell/runner";
import { attentionText, errorText, fill, reusedText, type Strings, type UiLanguage } from "../../text";
import { writeThroughRunner } from "../editor/write";
import { ItemTile } from "./ItemTile";

interface Props {
  readonly session: VaultSession;
  readonly strings: Strings;
  readonly language: UiLanguage;
  /** The tab's list; a new list judges the vault again. */
  readonly items: readonly ItemSummary[] | null;
  /** True once the whole vault is open: nothing is judged before. */
  readonly complete: boolean;
  readonly offline: boolean;
  readonly run: RunAction;
  readonly reload: () => Promise<void>;
  readonly onOpen: (item: ItemSummary) => void;
  readonly onChangePassword: (item: ItemSummary) => void;
}

interface Shown {
  readonly item: ItemHealth;
  readonly summary: ItemSummary;
}

export function reasonText(strings: Strings, language: UiLanguage, finding: Finding, item: ItemHealth): string {
  if (finding !== "reused") return strings.health.reasons[finding];
  const others = item.sharedWith.length - 1;
  return fill(reusedText(strings, language, others), { count: others });
}

/** The item's ignored findings with `finding` added or taken out, in the view's order. */
function toggled(ignored: unknown, finding: Finding, ignore: boolean): Finding[] {
  const now = Array.isArray(ignored) ? ignored : [];
  return findingKinds.filter((kind) => (kind === finding ? ignore : now.includes(kind)));
}

export function HealthPanel(props: Props) {
  const { session, strings, language, items, complete, offline } = props;
  const [report, setReport] = useState<HealthReport | null>(null);
  const [showIgnored, setShowIgnored] = useState(false);
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const ignoredId = useId();

  useEffect(() => {
    if (!complete) return;
    let live = true;
    void session.health().then((next) => {
      if (live && next !== null) setReport(next);
    });
    return () => {
      live = false;
    };
  }, [session, items, complete]);

  const shown = useMemo(() => {
    if (report === null) return [];
    const byId = new Map((items ?? []).map((summary) => [summary.id, summary]));
    const out: Shown[] = [];
    for (const item of report.items) {
      const summary = byId.get(item.id);
      if (summary === undefined) continue;
      if (item.findings.length > 0 || (showIgnored && item.ignored.length > 0)) out.push({ item, summary });
    }
    return out;
  }, [report, items, showIgnored]);

  const setIgnored = async (id: string, finding: Finding, ignore: boolean) => {
    if (saving) return;
    setSaving(true);
    setError("");
    const detail = await session.item(id);
    const outcome =
      detail === null
        ? ({ ok: false, error: "not_found" } as const)
        : await writeThroughRunner(props.run, session, () =>
            session.saveItem(
              id,
              { ...detail.data, healthIgnored: toggled(detail.data.healthIgnored, finding, ignore) },
              detail.version,
            ),
          );
    setSaving(false);
    if (!outcome.ok) setError(errorText(strings, outcome.error));
    await props.reload();
  };

  const attention = report?.items.filter((item) => item.findings.length > 0).length ?? 0;
  return (
    <section className="health-panel" aria-labelledby="health-title">
      <h2 id="health-title" className="health-title">
        {strings.health.title}
      </h2>
      <p className="health-intro">{strings.health.intro}</p>
      {report === null ? (
        <p className="line busy-line" role="status">
          {strings.health.checking}
        </p>
      ) : (
        <>
          <ul className="health-counts" aria-label={strings.health.countsLabel}>
            {findingKinds.map((finding) => (
              <li
                key={finding}
                className={`health-count finding-${finding}${report.counts[finding] === 0 ? " clear" : ""}`}
              >
                <span className="health-count-number">{report.counts[finding]}</span>
                <span className="health-count-label">{strings.health.kinds[finding]}</span>
              </li>
            ))}
          </ul>
          <div className="health-bar">
            <p className="health-summary" role="status">
              {attention === 0
                ? strings.health.none
                : fill(attentionText(strings, language, attention), { count: attention })}
            </p>
            <label className="health-show-ignored" htmlFor={ignoredId}>
              <input
                id={ignoredId}
                type="checkbox"
                checked={showIgnored}
                onChange={(event) => {
                  setShowIgnored(event.target.checked);
                }}
              />
              {strings.health.showIgnored}
            </label>
          </div>
          {error !== "" && (
            <p className="line error-line" role="alert">
              {error}
            </p>
          )}
          {shown.length > 0 && (
            <ul className="health-list" aria-label={strings.health.listLabel}>
              {shown.map(({ item, summary }) => (
                <li key={item.id} className="health-row">
                  <div className="health-row-head">
                    <ItemTile item={summary} />
                    <button
                      type="button"
                      className="health-name"
                      // The name's own direction, so a long Latin name in Arabic is cut at its end.
                      dir="auto"
                      onClick={() => {
                        props.onOpen(summary);
                      }}
                    >
                      {summary.name}
                    </button>
                    <button
                      type="button"
                      className="button primary small"
                      aria-label={fill(strings.health.changePasswordFor, { name: summary.name })}
                      disabled={offline}
                      onClick={() => {
                        props.onChangePassword(summary);
                      }}
                    >
                      {strings.health.changePassword}
                    </button>
                  </div>
                  <ul className="health-findings">
                    {[...item.findings, ...(showIgnored ? item.ignored : [])].map((finding) => {
                      const ignored = item.ignored.includes(finding);
                      return (
                        <li key={finding} className={ignored ? "health-finding ignored" : "health-finding"}>
                          <span className={`finding-badge finding-${finding}`}>{strings.health.kinds[finding]}</span>
                          <span className="health-reason">{reasonText(strings, language, finding, item)}</span>
                          {ignored && <span className="health-ignored">{strings.health.ignored}</span>}
                          <button
                            type="button"
                            className="button ghost small"
                            aria-label={fill(ignored ? strings.health.unignoreFor : strings.health.ignoreFor, {
                              name: summary.name,
                              finding: strings.health.kinds[finding],
                            })}
                            disabled={offline || saving}
                            onClick={() => void setIgnored(item.id, finding, !ignored)}
                          >
                            {ignored ? strings.health.unignore : strings.health.ignore}
                          </button>
                        </li>
                      );
                    })}
                  </ul>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </section>
  );
}
