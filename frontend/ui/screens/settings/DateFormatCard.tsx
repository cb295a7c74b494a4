// The account's date format, kept by the service so every device shows the same dates.
import { useState } from "react";
import { getPreferences, setDateLocale, type DateLocale } from "../../../session";
import { Card, NoteLine, type Note } from "./parts";
import { failed, settle, useLoaded, type AccountCardProps } from "./account-card-hooks";

const dateLocales: readonly { readonly value: DateLocale; readonly key: "regionalIQ" | "regionalSA" | "regionalEG" }[] =
  [
    { value: "ar-IQ", key: "regionalIQ" },
    { value: "ar-SA", key: "regionalSA" },
    { value: "ar-EG", key: "regionalEG" },
  ];

export function DateFormatCard({ session, strings }: AccountCardProps) {
  const [loaded] = useLoaded(() => getPreferences(session));
  const [chosen, setChosen] = useState<DateLocale | null>(null);
  const [note, setNote] = useState<Note | null>(null);
  const shown = chosen ?? loaded?.dateLocale ?? null;
  const acct = strings.acct;
  const choose = async (value: DateLocale) => {
    setChosen(value);
    setNote(null);
    const result = await settle(() => setDateLocale(session, value));
    setNote(result.ok ? { text: acct.regionalSaved, tone: "ok" } : failed(strings, result.code));
  };
  return (
    <Card title={acct.regionalTitle} description={acct.regionalDesc} id="settings-date-format">
      <div className="settings-actions" role="group" aria-label={acct.regionalTitle}>
        {dateLocales.map(({ value, key }) => (
          <button
            key={value}
            type="button"
            aria-pressed={shown === value}
            className={shown === value ? "button primary" : "button outline"}
            onClick={() => void choose(value)}
          >
            {acct[key]}
          </button>
        ))}
      </div>
      <NoteLine note={note} />
    </Card>
  );
}
