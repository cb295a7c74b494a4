// A labelled drop-down and a labelled tick box, as the editor, the generator and the settings ask for choices.
import { useId, type ReactNode } from "react";

export interface SelectChoice<T extends string> {
  readonly value: T;
  readonly label: string;
  /** The language of a label that stays in its own language (a language's own name). */
  readonly lang?: string;
}

/** Answers only a value it offered, so the caller's type holds without a cast. */
export function LabelledSelect<T extends string>({
  label,
  value,
  choices,
  onValue,
  fieldClass,
  selectClass,
}: {
  readonly label: string;
  readonly value: T;
  readonly choices: readonly SelectChoice<T>[];
  readonly onValue: (value: T) => void;
  readonly fieldClass: string;
  readonly selectClass?: string;
}) {
  const id = useId();
  return (
    <div className={fieldClass}>
      <label htmlFor={id}>{label}</label>
      <select
        id={id}
        className={selectClass}
        value={value}
        onChange={(event) => {
          const chosen = choices.find((choice) => choice.value === event.target.value);
          if (chosen !== undefined) onValue(chosen.value);
        }}
      >
        {choices.map((choice) => (
          // The prefix keeps an empty value ("no section") a key like any other.
          <option key={`v-${choice.value}`} value={choice.value} lang={choice.lang}>
            {choice.label}
          </option>
        ))}
      </select>
    </div>
  );
}

/** The box first, then its label, so a long label wraps beside the box in either direction. */
export function LabelledCheckbox({
  label,
  checked,
  onChecked,
  className,
}: {
  readonly label: ReactNode;
  readonly checked: boolean;
  readonly onChecked: (checked: boolean) => void;
  readonly className: string;
}) {
  const id = useId();
  return (
    <div className={className}>
      <input
        id={id}
        type="checkbox"
        checked={checked}
        onChange={(event) => {
          onChecked(event.target.checked);
        }}
      />
      <label htmlFor={id}>{label}</label>
    </div>
  );
}
