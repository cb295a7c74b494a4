// The item view's two-step code: the current code of the stored authenticator secret, the seconds
// until the next one, and Copy. The key object and the code live only as long as this row is shown.
import { Copy } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import {
  canReadTotpSecret,
  groupTotpCode,
  importTotpKey,
  readTotpSecret,
  totpCode,
  totpCounter,
  totpSecondsLeft,
  type TotpKey,
} from "../../../items";
import { fill, type Strings } from "../../text";

interface Props {
  /** The item's `totpSecret`, not empty. */
  readonly secret: string;
  readonly strings: Strings;
  readonly onCopy: (text: string) => void;
}

interface Current {
  readonly code: string;
  readonly secondsLeft: number;
  readonly period: number;
}

/** Under this many seconds left, the countdown warns that the code is about to change. */
export const endingSeconds = 5;

/** The code and countdown, redrawn on every second boundary; null until the first code is made. */
function useTotp(stored: string, readable: boolean): Current | "failed" | null {
  const [current, setCurrent] = useState<Current | "failed" | null>(null);
  useEffect(() => {
    const secret = readable ? readTotpSecret(stored) : null;
    if (secret === null) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let key: TotpKey | null = null;
    let shown = { counter: -1, code: "" };

    const tick = async (): Promise<void> => {
      if (key === null) return;
      const now = Date.now();
      const counter = totpCounter(key.period, now);
      if (counter !== shown.counter) shown = { counter, code: await totpCode(key, now) };
      if (!live) return;
      setCurrent({ code: shown.code, secondsLeft: totpSecondsLeft(key.period, now), period: key.period });
      timer = setTimeout(() => void tick(), 1000 - (Date.now() % 1000));
    };
    importTotpKey(secret)
      .then((made) => {
        key = made;
        return tick();
      })
      .catch(() => {
        // A key the web engine refuses gives no codes: shown like any other unreadable secret.
        if (live) setCurrent("failed");
      });
    return () => {
      live = false;
      clearTimeout(timer);
      key = null;
      shown = { counter: -1, code: "" };
      setCurrent(null);
    };
  }, [stored, readable]);
  return current;
}

export function TotpRow({ secret, strings, onCopy }: Props) {
  const readable = useMemo(() => canReadTotpSecret(secret), [secret]);
  const made = useTotp(secret, readable);
  const current = made === "failed" ? null : made;
  const label = strings.mergeOther.totpSecret;
  const ending = current !== null && current.secondsLeft <= endingSeconds;
  return (
    <div className="item-field totp-field">
      <dt>{label}</dt>
      <dd>
        {!readable || made === "failed" ? (
          <span className="field-value totp-unreadable">{strings.totpUnreadable}</span>
        ) : (
          <>
            <span
              className="field-value ltr-value mono totp-code"
              dir="ltr"
              role="textbox"
              aria-readonly="true"
              aria-label={label}
            >
              {current === null ? "" : groupTotpCode(current.code)}
            </span>
            <span className="field-buttons">
              {current !== null && (
                <span
                  className={ending ? "totp-countdown ending" : "totp-countdown"}
                  role="timer"
                  aria-label={fill(strings.totpSecondsLeft, { n: String(current.secondsLeft) })}
                >
                  <svg viewBox="0 0 36 36" aria-hidden="true">
                    <circle className="totp-track" cx="18" cy="18" r="15.5" />
                    <circle
                      className="totp-left"
                      cx="18"
                      cy="18"
                      r="15.5"
                      pathLength="100"
                      strokeDasharray={`${String((100 * current.secondsLeft) / current.period)} 100`}
                    />
                  </svg>
                  <span aria-hidden="true">{current.secondsLeft}</span>
                </span>
              )}
              <button
                type="button"
                className="button ghost small"
                aria-label={`${strings.copy} ${label}`}
                disabled={current === null}
                onClick={() => {
                  if (current !== null) onCopy(current.code);
                }}
              >
                <Copy aria-hidden="true" />
                {strings.copy}
              </button>
            </span>
          </>
        )}
      </dd>
    </div>
  );
}
