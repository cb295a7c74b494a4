// The pieces every settings card is made of: the card, its form, its fields and its note.
import { useId, type InputHTMLAttributes, type ReactNode } from "react";
import type { SecretInput } from "../secret-input";

export interface Note {
  readonly text: string;
  readonly tone: "ok" | "error";
}

export function Card({
  title,
  description,
  children,
  id,
}: {
  readonly title: string;
  readonly description?: string;
  readonly children?: ReactNode;
  readonly id?: string;
}) {
  const headingId = useId();
  return (
    <section className="settings-card" aria-labelledby={headingId} id={id}>
      <h2 id={headingId} className="settings-card-title">
        {title}
      </h2>
      {description !== undefined && <p className="settings-card-desc">{description}</p>}
      {children}
    </section>
  );
}

/** A way to unlock that is on for this device: what it means, and the one button that turns it off. */
export function TurnedOnCard(props: {
  readonly title: string;
  readonly note: string;
  readonly offLabel: string;
  readonly busy: boolean;
  readonly onOff: () => void;
}) {
  return (
    <Card title={props.title}>
      <p>{props.note}</p>
      <button type="button" className="button outline" disabled={props.busy} onClick={props.onOff}>
        {props.offLabel}
      </button>
    </Card>
  );
}

/** A form that submits on Enter and never reloads the page. */
export function CardForm({ onSubmit, children }: { readonly onSubmit: () => void; readonly children: ReactNode }) {
  return (
    <form
      className="settings-form"
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        onSubmit();
      }}
    >
      {children}
    </form>
  );
}

export function Field({
  label,
  value,
  onValue,
  ltr,
  mono,
  ...rest
}: {
  readonly label: string;
  readonly value: string;
  readonly onValue: (value: string) => void;
  readonly ltr?: boolean;
  readonly mono?: boolean;
} & Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange">) {
  const id = useId();
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        value={value}
        dir={ltr === true || mono === true ? "ltr" : undefined}
        className={mono === true ? "mono" : undefined}
        onChange={(event) => {
          onValue(event.target.value);
        }}
        {...rest}
      />
    </div>
  );
}

/** A hidden field whose text stays out of the page's HTML (see `useSecretInput`). */
export function SecretField({
  label,
  secret,
  mono,
  ...rest
}: {
  readonly label: string;
  readonly secret: SecretInput;
  readonly mono?: boolean;
} & Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "defaultValue" | "onChange" | "onInput" | "type">) {
  const id = useId();
  const { bind, onChange } = secret;
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      <input
        {...rest}
        ref={bind}
        id={id}
        type="password"
        dir={mono === true ? "ltr" : undefined}
        className={mono === true ? "mono" : undefined}
        onChange={onChange}
      />
    </div>
  );
}

/** An account card's outcome: ok notes are announced politely, errors at once. */
export function NoteLine({ note }: { readonly note: Note | null }) {
  return (
    <>
      <p className="line success-line settings-note" role="status">
        {note?.tone === "ok" ? note.text : ""}
      </p>
      <p className="line error-line settings-note" role="alert">
        {note?.tone === "error" ? note.text : ""}
      </p>
    </>
  );
}
