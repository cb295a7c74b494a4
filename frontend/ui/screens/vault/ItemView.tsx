// The read-only view of one item in the side panel: head, actions, fields with reveal and copy.
import { Copy, Eye, EyeOff, Pencil, Trash2 } from "lucide-react";
import { useEffect, useState } from "react";
import { openItemPayload, sectionOf, viewRows, hiddenSecret, type ItemFields } from "../../../items";
import { copyText, type Folder, type Host, type ItemDetail, type VaultSession } from "../../../session";
import { errorText, fill, type Strings } from "../../text";
import { ItemTile } from "./ItemTile";
import { TotpRow } from "./TotpRow";

export interface PanelMessage {
  readonly text: string;
  readonly tone: "ok" | "error";
}

interface Props {
  readonly session: VaultSession;
  readonly strings: Strings;
  readonly offline: boolean;
  readonly host: Host | null;
  readonly sections: readonly Folder[];
  readonly id: string;
  readonly message: PanelMessage | null;
  readonly onEdit: (detail: ItemDetail) => void;
  readonly onDeleted: () => void;
  /** The item changed elsewhere: the list reloads and the view shows it again. */
  readonly onConflict: () => void;
  readonly onMessage: (message: PanelMessage) => void;
}

export function ItemView(props: Props) {
  const { session, strings, id } = props;
  // undefined while loading, null when the item is gone.
  const [detail, setDetail] = useState<ItemDetail | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    void session.item(id).then((answer) => {
      if (live) setDetail(answer);
    });
    return () => {
      live = false;
    };
  }, [session, id]);

  const message =
    props.message === null ? null : (
      <p className={props.message.tone === "ok" ? "line success-line" : "line error-line"} role="status">
        {props.message.text}
      </p>
    );
  if (detail === undefined) {
    return (
      <div className="item-view">
        {message}
        <p className="line busy-line">{strings.loading}</p>
      </div>
    );
  }
  const fields = detail === null ? null : (openItemPayload(detail.data)?.fields ?? null);
  if (detail === null || fields === null) {
    return (
      <div className="item-view">
        {message}
        <p className="line error-line">{errorText(strings, "not_found")}</p>
      </div>
    );
  }
  return <LoadedView {...props} detail={detail} fields={fields} message={message} />;
}

function LoadedView({
  strings,
  session,
  offline,
  host,
  sections,
  detail,
  fields,
  message,
  onEdit,
  onDeleted,
  onConflict,
  onMessage,
}: Omit<Props, "message" | "id"> & {
  readonly detail: ItemDetail;
  readonly fields: ItemFields;
  readonly message: React.ReactNode;
}) {
  const [revealed, setRevealed] = useState<ReadonlySet<string>>(new Set());
  const [copied, setCopied] = useState<"ok" | "failed" | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const section = detail.vault === null ? sectionOf(sections, fields.folderId) : null;

  // The user's names sit inside sentences of the interface language: isolated, so a name in the other
  // script keeps its own order ("Disney+", "Work (2)") and leaves the sentence's order alone.
  const isolated = (text: string) => `\u2068${text}\u2069`;
  const kindLine = [
    strings.kinds[fields.kind],
    detail.vault === null ? null : fill(strings.shared, { vault: isolated(detail.vault) }),
    fields.favorite ? `★ ${strings.favorite}` : null,
  ].filter((part) => part !== null);

  const remove = async () => {
    setDeleting(true);
    const result = await session.deleteItem(detail.id, detail.version);
    setDeleting(false);
    setConfirming(false);
    if (result.ok) onDeleted();
    else if (result.error === "version_conflict") onConflict();
    else onMessage({ text: errorText(strings, result.error), tone: "error" });
  };

  const copy = (text: string) => {
    copyText(text, host).then(
      () => {
        setCopied("ok");
      },
      () => {
        setCopied("failed");
      },
    );
  };

  return (
    <div className="item-view">
      {message}
      <div className="item-head">
        <ItemTile item={fields} large />
        <div className="item-head-text">
          <p className="item-name" dir="auto">
            {fields.name}
          </p>
          <p className="item-meta">{kindLine.join(" · ")}</p>
          <p className="item-meta">
            <span className={`importance-dot ${fields.importance}`} aria-hidden="true" />{" "}
            {strings.importance[fields.importance]}
            {section !== null && ` · ${strings.sectionField}: ${isolated(section.name)}`}
          </p>
        </div>
      </div>

      {detail.editable ? (
        <div className="item-actions">
          <button
            type="button"
            className="button outline small"
            disabled={offline}
            onClick={() => {
              onEdit(detail);
            }}
          >
            <Pencil aria-hidden="true" />
            {strings.edit}
          </button>
          <button
            type="button"
            className="button outline small danger-text"
            disabled={offline || deleting}
            onClick={() => {
              setConfirming(true);
            }}
          >
            <Trash2 aria-hidden="true" />
            {strings.delete}
          </button>
        </div>
      ) : (
        <p className="notice-box info">{strings.readOnlyShared}</p>
      )}

      {confirming && (
        <div className="confirm-box" role="group" aria-label={strings.delete}>
          <p>{fill(strings.deleteConfirm, { name: isolated(fields.name) })}</p>
          <div className="item-actions">
            <button
              type="button"
              className="button danger small"
              disabled={deleting || offline}
              onClick={() => void remove()}
            >
              {strings.deleteYes}
            </button>
            <button
              type="button"
              className="button outline small"
              disabled={deleting}
              onClick={() => {
                setConfirming(false);
              }}
            >
              {strings.cancel}
            </button>
          </div>
        </div>
      )}

      <dl className="item-fields">
        {viewRows(fields).map((row) => {
          const label = strings.fields[row.field];
          const { presentation } = row;
          const hidden = presentation.secret && !revealed.has(row.field);
          const valueClass = [
            "field-value",
            presentation.ltr ? "ltr-value" : "",
            presentation.mono ? "mono" : "",
            presentation.multiline ? "multiline" : "",
          ]
            .filter((name) => name !== "")
            .join(" ");
          return (
            <div key={row.field} className="item-field">
              <dt>{label}</dt>
              <dd>
                <span
                  className={valueClass}
                  dir={presentation.ltr ? "ltr" : "auto"}
                  // Screen readers skip plain text beside buttons; a read-only text named by its field is read.
                  role="textbox"
                  aria-readonly="true"
                  aria-multiline={presentation.multiline ? "true" : undefined}
                  aria-label={label}
                >
                  {hidden ? hiddenSecret : row.shown}
                </span>
                {!presentation.multiline && (
                  <span className="field-buttons">
                    {presentation.secret && (
                      <button
                        type="button"
                        className="button ghost small"
                        aria-label={`${hidden ? strings.show : strings.hide} ${label}`}
                        onClick={() => {
                          const next = new Set(revealed);
                          if (hidden) next.add(row.field);
                          else next.delete(row.field);
                          setRevealed(next);
                        }}
                      >
                        {hidden ? <Eye aria-hidden="true" /> : <EyeOff aria-hidden="true" />}
                        {hidden ? strings.show : strings.hide}
                      </button>
                    )}
                    {presentation.copy && (
                      <button
                        type="button"
                        className="button ghost small"
                        aria-label={`${strings.copy} ${label}`}
                        onClick={() => {
                          copy(row.value);
                        }}
                      >
                        <Copy aria-hidden="true" />
                        {strings.copy}
                      </button>
                    )}
                  </span>
                )}
              </dd>
            </div>
          );
        })}
        {fields.totpSecret !== "" && (
          <TotpRow key={fields.totpSecret} secret={fields.totpSecret} strings={strings} onCopy={copy} />
        )}
      </dl>
      <p className={copied === "failed" ? "line error-line" : "line success-line"} role="status">
        {copied === "ok" ? strings.copied : copied === "failed" ? errorText(strings, "copy_failed") : ""}
      </p>
    </div>
  );
}
