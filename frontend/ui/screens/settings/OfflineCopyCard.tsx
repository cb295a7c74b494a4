// Whether this device keeps the encrypted offline copy of the vault.
import { useState } from "react";
import { browserStorage, offlineCopySetting } from "../../../session";
import { Card } from "./parts";
import type { DeviceCardProps } from "./device-card-props";

export function OfflineCopyCard({ session, strings, host, showStatus }: DeviceCardProps) {
  const [setting] = useState(() => offlineCopySetting(browserStorage()));
  const [on, setOn] = useState(() => setting.get());
  const turnOff = () => {
    setting.set(false);
    setOn(false);
    void host?.cacheDelete();
  };
  const turnOn = () => {
    setting.set(true);
    setOn(true);
    // The forced sync writes a fresh copy; a failure leaves the setting on and the copy as it was.
    session.sync(true).then(
      (result) => {
        showStatus(result.status);
      },
      () => undefined,
    );
  };
  return (
    <Card title={strings.offlineCopyTitle}>
      <p>{on ? strings.offlineCopyOn : strings.offlineCopyOff}</p>
      <button type="button" className="button outline" onClick={on ? turnOff : turnOn}>
        {on ? strings.offlineCopyDisable : strings.offlineCopyEnable}
      </button>
    </Card>
  );
}
