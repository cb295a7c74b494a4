// The closing card: the automatic lock, the tray, the global shortcut's trigger, and signing out.
import { useEffect, useState } from "react";
import { Card } from "./parts";
import type { DeviceCardProps } from "./device-card-props";

/** The global shortcut's trigger as the host reports it: undefined until it answers or without a host. */
function useShortcutTrigger(host: DeviceCardProps["host"]): string | null | undefined {
  const [trigger, setTrigger] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    void host?.shortcutTrigger().then((answer) => {
      if (live) setTrigger(answer.ok ? answer.value : null);
    });
    return () => {
      live = false;
    };
  }, [host]);
  return trigger;
}

export function SignOutCard({ session, strings, run, runner, host }: DeviceCardProps) {
  const trigger = useShortcutTrigger(host);
  return (
    <Card title={strings.settingsTitle} id="settings-last">
      <p>{strings.autoLock}</p>
      <p className="settings-hint">{strings.trayNote}</p>
      {strings.shortcutLabel !== "" && trigger !== undefined && (
        <p className="settings-hint">
          {strings.shortcutLabel} {trigger === null ? strings.shortcutUnavailable : <bdi dir="ltr">{trigger}</bdi>}
        </p>
      )}
      <button
        type="button"
        className="button outline"
        disabled={runner.busy}
        onClick={() =>
          void run(async () => {
            const status = await session.signOut();
            return { status };
          })
        }
      >
        {strings.signOut}
      </button>
    </Card>
  );
}
