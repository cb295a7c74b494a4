// Items saved automatically that wait for the user's review, above the list.
import { reviewLine, type ListRow } from "../../../items";
import type { ItemSummary } from "../../../session";
import type { Strings } from "../../text";
import { ItemTile } from "./ItemTile";

interface Props {
  readonly rows: readonly ListRow[];
  readonly strings: Strings;
  readonly offline: boolean;
  readonly onReview: (item: ItemSummary) => void;
}

export function ReviewPanel({ rows, strings, offline, onReview }: Props) {
  return (
    <section className="review-panel" aria-labelledby="review-title">
      <h2 id="review-title" className="review-title">
        {strings.reviewTitle} <span className="count-badge">{rows.length}</span>
      </h2>
      <p className="review-text">{strings.reviewDesc}</p>
      <ul className="review-list" aria-label={strings.reviewListLabel}>
        {rows.map(({ summary }) => (
          <li key={summary.id} className="review-row">
            <ItemTile item={summary} />
            <div className="review-row-text">
              <div className="review-name" dir="auto">
                {summary.name}
              </div>
              <div className="review-line ltr-value" dir="ltr">
                {reviewLine(summary)}
              </div>
            </div>
            <button
              type="button"
              className="button primary small"
              disabled={offline}
              onClick={() => {
                onReview(summary);
              }}
            >
              {strings.reviewAction}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
