// The list of items: a table on windows 768 px and wider, a column of cards otherwise. Only the rows
// near the viewport are in the document, so ten thousand items scroll as smoothly as ten.
import { useWindowVirtualizer } from "@tanstack/react-virtual";
import { Star } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { maskedLastFour, type ListRow } from "../../../items";
import type { ItemSummary } from "../../../session";
import { formatDate } from "../../shell/dates";
import { fill, type Strings, type UiLanguage } from "../../text";
import { ItemTile } from "./ItemTile";

const wideQuery = "(min-width: 768px)";

function subscribeWide(listener: () => void): () => void {
  if (typeof window.matchMedia !== "function") return () => undefined;
  const query = window.matchMedia(wideQuery);
  query.addEventListener("change", listener);
  return () => {
    query.removeEventListener("change", listener);
  };
}

// A login's second value is a user name or address (left to right); a card's or account's is the bank's
// name, free text that keeps its own direction.
function subtitleDir(item: Pick<ItemSummary, "kind">): "ltr" | "auto" {
  return item.kind === "login" ? "ltr" : "auto";
}

function subtitleClass(item: Pick<ItemSummary, "kind">, base: string): string {
  return item.kind === "login" ? `${base} ltr-value` : base;
}

export function useWide(): boolean {
  return useSyncExternalStore(subscribeWide, () =>
    typeof window.matchMedia === "function" ? window.matchMedia(wideQuery).matches : true,
  );
}

interface Props {
  readonly rows: readonly ListRow[];
  readonly strings: Strings;
  readonly language: UiLanguage;
  /** The accessible caption. */
  readonly caption: string;
  readonly selectedId: string | null;
  readonly onOpen: (item: ItemSummary) => void;
}

/** The open button of an item's row, while the row is in the document. */
export function rowOpener(id: string): HTMLElement | null {
  const buttons = document.querySelectorAll<HTMLElement>(".item-open");
  return [...buttons].find((button) => button.dataset.id === id) ?? null;
}

/** The third value of a row: the URL of a login, the masked last four of a card or account. */
function thirdValue(item: ItemSummary): string {
  return item.kind === "login" ? item.url : maskedLastFour(item);
}

function NameBlock({
  item,
  strings,
  selected,
  onOpen,
}: {
  readonly item: ItemSummary;
  readonly strings: Strings;
  readonly selected: boolean;
  readonly onOpen: (item: ItemSummary) => void;
}) {
  return (
    <div className="item-name-block">
      <ItemTile item={item} />
      <div className="item-name-text">
        <div className="item-name-line">
          <span
            className={`importance-dot ${item.importance}`}
            role="img"
            aria-label={fill(strings.importanceLabel, { level: strings.importance[item.importance] })}
          />
          <button
            type="button"
            className="item-open"
            data-id={item.id}
            // Names are the user's text in either script; "Disney+" keeps its plus on the right in Arabic.
            dir="auto"
            aria-current={selected ? "true" : undefined}
            onClick={(event) => {
              event.stopPropagation();
              onOpen(item);
            }}
          >
            {item.name}
          </button>
          {item.favorite && <Star className="favorite-star" role="img" aria-label={strings.favorite} />}
        </div>
        <div className="item-kind">{strings.kinds[item.kind]}</div>
      </div>
    </div>
  );
}

// Rows fade in one after another, 35 ms apart up to the thirteenth; rows met while scrolling do not.
function fadeDelay(index: number, settled: boolean): React.CSSProperties | undefined {
  return settled ? undefined : { animationDelay: `${String(Math.min(index, 12) * 35)}ms` };
}

export function ItemList(props: Props) {
  const { rows, strings } = props;
  const wide = useWide();
  const listRef = useRef<HTMLElement | null>(null);
  const [offset, setOffset] = useState(0);
  const [settled, setSettled] = useState(false);
  // Where the list starts in the page, for the window's scroll position; measured after every render,
  // stored only when it moved. Anything above may move it (a form opening), hence no dependency list.
  // The offset only moves rows inside the list, never the list itself, so storing it settles; moves under
  // a pixel (scroll rounding) are ignored so that sub-pixel noise cannot keep it measuring.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    const element = listRef.current;
    if (element === null) return;
    const top = Math.round(element.getBoundingClientRect().top + window.scrollY);
    if (Math.abs(top - offset) >= 1) setOffset(top);
  });
  useEffect(() => {
    const timer = setTimeout(() => {
      setSettled(true);
    }, 1000);
    return () => {
      clearTimeout(timer);
    };
  }, []);
  const virtualizer = useWindowVirtualizer({
    count: rows.length,
    estimateSize: () => (wide ? 64 : 108),
    overscan: 8,
    scrollMargin: offset,
  });
  const items = virtualizer.getVirtualItems();
  const total = virtualizer.getTotalSize();
  const first = items[0];
  const last = items.at(-1);
  const margin = virtualizer.options.scrollMargin;
  const before = first === undefined ? 0 : first.start - margin;
  const after = last === undefined ? 0 : total - (last.end - margin);

  if (wide) {
    const top = rows[0]?.summary;
    const loginHeaders = top === undefined || top.kind === "login";
    return (
      <table className={settled ? "item-table settled" : "item-table"} aria-rowcount={rows.length + 1}>
        <caption className="visually-hidden">{props.caption}</caption>
        <colgroup>
          <col className="col-name" />
          <col className="col-second" />
          <col />
          <col className="col-date" />
        </colgroup>
        <thead>
          <tr aria-rowindex={1}>
            <th scope="col">{strings.colName}</th>
            <th scope="col">{loginHeaders ? strings.colUsername : strings.fields.bankName}</th>
            <th scope="col">{loginHeaders ? strings.colUrl : strings.colNumber}</th>
            <th scope="col">{strings.colUpdated}</th>
          </tr>
        </thead>
        <tbody
          ref={(element) => {
            listRef.current = element;
          }}
        >
          {before > 0 && (
            <tr className="spacer" aria-hidden="true" style={{ height: before }}>
              <td colSpan={4} />
            </tr>
          )}
          {items.map((virtual) => {
            const item = rows[virtual.index]?.summary;
            if (item === undefined) return null;
            const selected = item.id === props.selectedId;
            return (
              <tr
                key={item.id}
                data-index={virtual.index}
                ref={virtualizer.measureElement}
                aria-rowindex={virtual.index + 2}
                className={selected ? "item-row selected" : "item-row"}
                style={fadeDelay(virtual.index, settled)}
                onClick={() => {
                  props.onOpen(item);
                }}
              >
                <td>
                  <NameBlock item={item} strings={strings} selected={selected} onOpen={props.onOpen} />
                </td>
                <td>
                  <span className={subtitleClass(item, "cell-text")} dir={subtitleDir(item)}>
                    {item.subtitle}
                  </span>
                </td>
                <td>
                  <span className="cell-text ltr-value" dir="ltr">
                    {thirdValue(item)}
                  </span>
                </td>
                <td className="cell-date">{formatDate(item.updatedAt, props.language, "short")}</td>
              </tr>
            );
          })}
          {after > 0 && (
            <tr className="spacer" aria-hidden="true" style={{ height: after }}>
              <td colSpan={4} />
            </tr>
          )}
        </tbody>
      </table>
    );
  }

  return (
    <ul
      className={settled ? "item-cards settled" : "item-cards"}
      aria-label={props.caption}
      ref={(element) => {
        listRef.current = element;
      }}
      style={{ paddingBlockStart: before, paddingBlockEnd: after }}
    >
      {items.map((virtual) => {
        const item = rows[virtual.index]?.summary;
        if (item === undefined) return null;
        const selected = item.id === props.selectedId;
        return (
          // The whole card opens the item for the pointer; keyboards use the name's button.
          // eslint-disable-next-line jsx-a11y/click-events-have-key-events, jsx-a11y/no-noninteractive-element-interactions
          <li
            key={item.id}
            data-index={virtual.index}
            ref={virtualizer.measureElement}
            className={selected ? "item-card selected" : "item-card"}
            style={fadeDelay(virtual.index, settled)}
            onClick={() => {
              props.onOpen(item);
            }}
          >
            <NameBlock item={item} strings={strings} selected={selected} onOpen={props.onOpen} />
            <div className={subtitleClass(item, "card-line")} dir={subtitleDir(item)}>
              {item.subtitle}
            </div>
            <div className="card-line card-foot">
              <span className="ltr-value" dir="ltr">
                {thirdValue(item)}
              </span>
              <span className="cell-date">{formatDate(item.updatedAt, props.language, "short")}</span>
            </div>
          </li>
        );
      })}
    </ul>
  );
}
