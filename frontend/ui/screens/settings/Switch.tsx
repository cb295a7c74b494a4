// An on/off switch with its label and hint, as the saving cards use it.
import { useId } from "react";

export function Switch({
  label,
  description,
  on,
  disabled,
  onToggle,
}: {
  readonly label: string;
  readonly description: string;
  readonly on: boolean;
  readonly disabled: boolean;
  readonly onToggle: () => void;
}) {
  const labelId = useId();
  const descId = useId();
  return (
    <div className="switch-row">
      <div>
        <div id={labelId} className="switch-label">
          {label}
        </div>
        <p id={descId} className="settings-hint">
          {description}
        </p>
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-labelledby={labelId}
        aria-describedby={descId}
        className={on ? "switch on" : "switch"}
        disabled={disabled}
        onClick={onToggle}
      >
        <span className="switch-knob" />
      </button>
    </div>
  );
}
