// Fields for master passwords, PINs and other secrets. React copies the value of a controlled input into its
// `value` attribute, that is into the page's HTML, where it outlives the field's own clearing; these inputs are
// left uncontrolled instead. The text lives in the element alone: read on submit and removed at once, while the
// screen keeps nothing but its length for the buttons.
import { useCallback, useRef, useState, type ChangeEvent } from "react";

export interface SecretInput {
  /** The input's `ref`. */
  readonly bind: (element: HTMLInputElement | null) => void;
  /** Characters the field holds now. */
  readonly length: number;
  readonly onChange: (event: ChangeEvent<HTMLInputElement>) => void;
  /** The text, left in the field (a check that fails keeps it for correcting). */
  readonly peek: () => string;
  /** The text, the field emptied in the same step. */
  readonly take: () => string;
  readonly clear: () => void;
}

export interface SecretInputOptions {
  /** What the field may hold, applied as the user types (the PIN's four digits). */
  readonly filter?: (text: string) => string;
  /** Sees every change once filtered: a PIN that submits itself, a strength line. */
  readonly onText?: (text: string) => void;
}

export function useSecretInput({ filter, onText }: SecretInputOptions = {}): SecretInput {
  // The element is no state of the screen's: binding it draws nothing.
  const element = useRef<HTMLInputElement | null>(null);
  const bind = useCallback((input: HTMLInputElement | null) => {
    element.current = input;
  }, []);
  const [length, setLength] = useState(0);
  const peek = () => element.current?.value ?? "";
  const clear = () => {
    if (element.current !== null) element.current.value = "";
    setLength(0);
  };
  return {
    bind,
    length,
    onChange: (event) => {
      const typed = event.currentTarget.value;
      const kept = filter === undefined ? typed : filter(typed);
      if (kept !== typed) event.currentTarget.value = kept;
      setLength(kept.length);
      onText?.(kept);
    },
    peek,
    take: () => {
      const text = peek();
      clear();
      return text;
    },
    clear,
  };
}
