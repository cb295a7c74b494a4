// The list of items: a table on windows 768 px and wider, a column of cards otherwise. Only the rows
// near the viewport are in the document, so ten thousand items scroll as smoothly as ten.
import { useWindowVirtualizer } from "@tanstack/react-virtual";
import { Star } from "lucide-react";
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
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

interface RowProps {
  readonly item: ItemSummary;
  readonly index: number;
  readonly selected: boolean;
  readonly settled: boolean;
  readonly strings: Strings;
  readonly language: UiLanguage;
  readonly onOpen: (item: ItemSummary) => void;
  /** Given to one row only: the one whose height sets every row's. */
  readonly sizeRef: ((element: HTMLElement | null) => void) | undefined;
}

/**
 * What a table row and a card share: place, selection, fade-in, and opening on a click (the whole row
 * is for the pointer; keyboards use the name's button).
 */
function rowBox({ item, index, selected, settled, onOpen, sizeRef }: RowProps, className: string) {
  return {
    "data-index": index,
    ref: sizeRef,
    className: selected ? `${className} selected` : className,
    style: fadeDelay(index, settled),
    onClick: () => {
      onOpen(item);
    },
  };
}

// Rows are drawn again only when what they show changed: a keystroke or a scroll step adds and removes
// rows at the edges and leaves the others alone.
const TableRow = memo(function TableRow(props: RowProps) {
  const { item, index, selected, strings, language, onOpen } = props;
  return (
    <tr {...rowBox(props, "item-row")} aria-rowindex={index + 2}>
      <td>
        <NameBlock item={item} strings={strings} selected={selected} onOpen={onOpen} />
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
      <td className="cell-date">{formatDate(item.updatedAt, language, "short")}</td>
    </tr>
  );
});

const CardRow = memo(function CardRow(props: RowProps) {
  const { item, selected, strings, language, onOpen } = props;
  return (
    // The whole card opens the item for the pointer; keyboards use the name's button.
    <li {...rowBox(props, "item-card")}>
      <NameBlock item={item} strings={strings} selected={selected} onOpen={onOpen} />
      <div className={subtitleClass(item, "card-line")} dir={subtitleDir(item)}>
        {item.subtitle}
      </div>
      <div className="card-line card-foot">
        <span className="ltr-value" dir="ltr">
          {thirdValue(item)}
        </span>
        <span className="cell-date">{formatDate(item.updatedAt, language, "short")}</span>
      </div>
    </li>
  );
});

// Rows at the default text size, in rem, until one row has been measured.
const estimatedRowRem = { wide: 4.125, narrow: 8.75 } as const;

function rootFontPx(): number {
  const size = Number.parseFloat(getComputedStyle(document.documentElement).fontSize);
  return Number.isFinite(size) && size > 0 ? size : 16;
}

/**
 * The height every row takes, margin included. Rows hold one line per value and never wrap, so all
 * have the height of one: that row alone is observed (it changes with the text size), and no row is
 * measured while the list scrolls or filters.
 */
function useRowSize(wide: boolean): [number, (element: HTMLElement | null) => void] {
  const [measured, setMeasured] = useState<{ readonly wide: boolean; readonly size: number } | null>(null);
  const [rootPx] = useState(rootFontPx);
  const [observer] = useState(() =>
    typeof ResizeObserver === "function"
      ? new ResizeObserver((entries) => {
          const entry = entries.at(-1);
          if (entry === undefined) return;
          const target = entry.target as HTMLElement;
          const box = entry.borderBoxSize[0]?.blockSize ?? target.getBoundingClientRect().height;
          if (box <= 0) return;
          const size = box + (Number.parseFloat(getComputedStyle(target).marginBlockEnd) || 0);
          const isWide = target.tagName === "TR";
          setMeasured((known) => (known?.wide === isWide && known.size === size ? known : { wide: isWide, size }));
        })
      : null,
  );
  useEffect(
    () => () => {
      observer?.disconnect();
    },
    [observer],
  );
  const sizeRef = useCallback(
    (element: HTMLElement | null) => {
      if (element === null || observer === null) return;
      observer.disconnect();
      observer.observe(element);
    },
    [observer],
  );
  const size =
    measured !== null && measured.wide === wide ? measured.size : rootPx * estimatedRowRem[wide ? "wide" : "narrow"];
  return [size, sizeRef];
}

export function ItemList(props: Props) {
  const { rows, strings, language, selectedId } = props;
  const wide = useWide();
  const listRef = useRef<HTMLElement | null>(null);
  const [offset, setOffset] = useState(0);
  const [settled, setSettled] = useState(false);
  // The rows keep one opener whatever the caller passes, so that a new closure draws no row again.
  const openerRef = useRef(props.onOpen);
  useLayoutEffect(() => {
    openerRef.current = props.onOpen;
  });
  const onOpen = useCallback((item: ItemSummary) => {
    openerRef.current(item);
  }, []);
  useEffect(() => {
    const timer = setTimeout(() => {
      setSettled(true);
    }, 1000);
    return () => {
      clearTimeout(timer);
    };
  }, []);
  const [rowSize, sizeRef] = useRowSize(wide);
  // One function per row size: the virtualizer works out every row's place again when it changes.
  const estimateSize = useCallback(() => rowSize, [rowSize]);
  // Two rows beyond each edge: a fling brings a whole new screen every frame whatever the overscan, and
  // each row drawn off screen is work taken from the frame.
  const virtualizer = useWindowVirtualizer({
    count: rows.length,
    estimateSize,
    overscan: 2,
    scrollMargin: offset,
  });
  const scrolling = virtualizer.isScrolling;
  // Where the list starts in the page, for the window's scroll position; stored only when it moved.
  // Anything above may move it (a form opening), hence no dependency list; but nothing above changes
  // while the list scrolls, so a scroll step reads no layout and the reading waits for the scroll's end
  // (the virtualiser draws once more then). The offset only moves rows inside the list, never the list
  // itself, so storing it settles; moves under a pixel (scroll rounding) are ignored so that sub-pixel
  // noise cannot keep it measuring.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    const element = listRef.current;
    if (element === null || scrolling) return;
    const top = Math.round(element.getBoundingClientRect().top + window.scrollY);
    if (Math.abs(top - offset) >= 1) setOffset(top);
  });
  const items = virtualizer.getVirtualItems();
  const total = virtualizer.getTotalSize();
  const first = items[0];
  const last = items.at(-1);
  const margin = virtualizer.options.scrollMargin;
  const before = first === undefined ? 0 : first.start - margin;
  const after = last === undefined ? 0 : total - (last.end - margin);
  const rowProps = (index: number, item: ItemSummary): RowProps => ({
    item,
    index,
    selected: item.id === selectedId,
    settled,
    strings,
    language,
    onOpen,
    sizeRef: index === first?.index ? sizeRef : undefined,
  });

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
            return item === undefined ? null : <TableRow key={item.id} {...rowProps(virtual.index, item)} />;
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
        return item === undefined ? null : <CardRow key={item.id} {...rowProps(virtual.index, item)} />;
      })}
    </ul>
  );
}
