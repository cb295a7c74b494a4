// What the account cards share: loading through the session's account calls, copying, and failure notes.
// Each card shows its outcome in its own note; one-time secrets live only in the card's state, so leaving
// the step, the tab or the unlocked vault forgets them.
import { useCallback, useEffect, useState } from "react";
import { copyText, type AccountResult } from "../../../session";
import { accountText, errorText } from "../../text";
import type { TabScreenProps } from "../types";
import type { Note } from "./parts";

export type AccountCardProps = Pick<TabScreenProps, "session" | "status" | "strings" | "display" | "host">;

/** A thrown failure inside an account step (decoding, derivation) reads as "error". */
export async function settle<T>(call: () => Promise<AccountResult<T>>): Promise<AccountResult<T>> {
  try {
    return await call();
  } catch {
    return { ok: false, code: "error" };
  }
}

/** Loads once on opening and again whenever `reload` is called; answers the last failure's code too. */
export function useLoaded<T>(load: () => Promise<AccountResult<T>>): [T | null, () => void, string | null] {
  const [value, setValue] = useState<T | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [round, setRound] = useState(0);
  useEffect(() => {
    let live = true;
    void settle(load).then((result) => {
      if (!live) return;
      if (result.ok) setValue(result.data);
      else setFailure(result.code);
    });
    return () => {
      live = false;
    };
    // `load` is rebuilt on every render; the round alone says when to load again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [round]);
  return [
    value,
    useCallback(() => {
      setFailure(null);
      setRound((n) => n + 1);
    }, []),
    failure,
  ];
}

export function useCopy(
  host: AccountCardProps["host"],
  strings: AccountCardProps["strings"],
  setNote: (note: Note) => void,
) {
  return (text: string) => {
    copyText(text, host).then(
      () => {
        setNote({ text: strings.copied, tone: "ok" });
      },
      () => {
        setNote({ text: errorText(strings, "copy_failed"), tone: "error" });
      },
    );
  };
}

export const failed = (strings: AccountCardProps["strings"], code: string): Note => ({
  text: accountText(strings, code),
  tone: "error",
});
