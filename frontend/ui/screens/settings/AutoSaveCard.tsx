// The account-wide automatic saving of new logins and cards.
import { useEffect, useState } from "react";
import { Card } from "./parts";
import type { DeviceCardProps } from "./device-card-props";
import { Switch } from "./Switch";

export function AutoSaveCard({ session, strings, run, runner }: DeviceCardProps) {
  const [switches, setSwitches] = useState(() => session.autoSaveSettings());
  useEffect(() => {
    let live = true;
    session.loadAutoSave().then(
      (loaded) => {
        if (live) setSwitches(loaded);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [session]);
  const toggle = async (change: { logins: boolean } | { cards: boolean }) => {
    const result = await run(() => session.setAutoSave(change));
    if (result !== null && result.error === undefined) setSwitches(session.autoSaveSettings());
  };
  return (
    <Card title={strings.autoSaveTitle} description={strings.autoSaveDesc}>
      <Switch
        label={strings.autoSaveLogins}
        description={strings.autoSaveLoginsDesc}
        on={switches.logins}
        disabled={runner.busy}
        onToggle={() => void toggle({ logins: !switches.logins })}
      />
      <Switch
        label={strings.autoSaveCards}
        description={strings.autoSaveCardsDesc}
        on={switches.cards}
        disabled={runner.busy}
        onToggle={() => void toggle({ cards: !switches.cards })}
      />
      <p className="settings-hint">{strings.autoSaveNote}</p>
    </Card>
  );
}
