// Pieces shared by the signed-out forms: labelled left-to-right fields, the code rule and the link row.
import { useId, useState, type ChangeEvent, type InputHTMLAttributes, type ReactNode } from "react";
import { westernDigits } from "../../../api";
import type { SessionResult } from "../../../session";
import { focusOnArrival } from "../../shell/focus";
import { fill, type Strings } from "../../text";
import type { SecretInput } from "../secret-input";
import "./forms.css";

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, "id" | "dir" | "value" | "onChange">;

interface FieldProps extends InputProps {
  readonly label: string;
  readonly value: string;
  readonly onValue: (value: string) => void;
  readonly below?: ReactNode;
}

/** Every field on these screens holds e-mails, passwords or codes: all read left to right. */
export function Field({ label, value, onValue, below, className, ...input }: FieldProps) {
  const id = useId();
  return (
    <div className="form-field">
      <label htmlFor={id}>{label}</label>
      <input
        {...input}
        id={id}
        dir="ltr"
        className={["text-input", className].filter(Boolean).join(" ")}
        value={value}
        onChange={(event: ChangeEvent<HTMLInputElement>) => {
          onValue(event.target.value);
        }}
      />
      {below}
    </div>
  );
}

type SecretProps = Omit<InputProps, "defaultValue" | "onInput" | "type"> & {
  readonly label: string;
  readonly secret: SecretInput;
  /** Read out with the field as its description. */
  readonly hint?: string;
  readonly below?: ReactNode;
};

/** A hidden field whose text stays out of the page's HTML (see `useSecretInput`). */
export function SecretField({ label, secret, hint, below, className, ...input }: SecretProps) {
  const id = useId();
  const hintId = useId();
  const { bind, onChange } = secret;
  return (
    <div className="form-field">
      <label htmlFor={id}>{label}</label>
      <input
        {...input}
        ref={bind}
        id={id}
        type="password"
        dir="ltr"
        className={["text-input", className].filter(Boolean).join(" ")}
        aria-describedby={hint === undefined ? undefined : hintId}
        onChange={onChange}
      />
      {hint !== undefined && (
        <p className="field-hint" id={hintId}>
          {hint}
        </p>
      )}
      {below}
    </div>
  );
}

/** The account's address, asked for the same way wherever an account is named. */
export function EmailField({ label, value, onValue }: Pick<FieldProps, "label" | "value" | "onValue">) {
  return <Field label={label} type="email" autoComplete="username" inputMode="email" value={value} onValue={onValue} />;
}

/** The four-digit PIN: never offered for autofill, digits shown on a wide field. */
export function PinField({ label, secret }: { readonly label: string; readonly secret: SecretInput }) {
  return <SecretField label={label} inputMode="numeric" autoComplete="off" className="pin-input" secret={secret} />;
}

/**
 * The tries the service still allows after a wrong PIN, shown until the next try: `note` reads an answer,
 * `reset` clears the line when a new try starts or the field changes kind.
 */
export function usePinAttempts() {
  const [left, setLeft] = useState<number | null>(null);
  return {
    left,
    reset: () => {
      setLeft(null);
    },
    note: (result: SessionResult | null) => {
      if (result?.error === "invalid_pin" && result.attemptsLeft !== undefined) setLeft(result.attemptsLeft);
    },
  };
}

export function AttemptsLine({ strings, left }: { readonly strings: Strings; readonly left: number | null }) {
  return left === null ? null : <p className="danger-line">{fill(strings.attemptsLeft, { count: left })}</p>;
}

export function ScreenTitle({ title, subtitle }: { readonly title: string; readonly subtitle?: string }) {
  return (
    <header className="form-title">
      <h1 ref={focusOnArrival} tabIndex={-1}>
        {title}
      </h1>
      {subtitle !== undefined && <p>{subtitle}</p>}
    </header>
  );
}

/**
 * The digits a code field submits by itself: white space removed, exactly `length` decimal digits.
 * Anything else (letters, a dash, one digit too many) waits for the button.
 */
export function completeCode(text: string, length: number): string | null {
  const compact = westernDigits(text).replace(/\s+/g, "");
  return compact.length === length && /^[0-9]+$/.test(compact) ? compact : null;
}

/** The PIN field keeps digits only, at most four. */
export function pinDigits(text: string): string {
  return westernDigits(text)
    .replace(/[^0-9]/g, "")
    .slice(0, 4);
}

export const pinLength = 4;
export const codeLength = 6;

export function LinkButton({
  children,
  onClick,
  disabled,
}: {
  readonly children: ReactNode;
  readonly onClick: () => void;
  readonly disabled?: boolean;
}) {
  return (
    <button type="button" className="link-button" onClick={onClick} disabled={disabled}>
      {children}
    </button>
  );
}
