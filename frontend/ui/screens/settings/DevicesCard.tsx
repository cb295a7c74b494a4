// The devices signed in to the account, each with its last use and a way to sign it out.
import { useState } from "react";
import { listDevices, revokeDevice, type DeviceList } from "../../../session";
import { formatDate } from "../../shell/dates";
import { fill } from "../../text";
import { Card, NoteLine, type Note } from "./parts";
import { failed, settle, useLoaded, type AccountCardProps } from "./account-card-hooks";

export function DevicesCard({ session, strings, display }: AccountCardProps) {
  const [list, reload] = useLoaded<DeviceList>(() => listDevices(session));
  const [confirming, setConfirming] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  const [note, setNote] = useState<Note | null>(null);
  const acct = strings.acct;
  const revoke = async (id: string, name: string) => {
    setWorking(true);
    const result = await settle(() => revokeDevice(session, id));
    setWorking(false);
    setConfirming(null);
    setNote(result.ok ? { text: fill(acct.deviceRevoked, { name }), tone: "ok" } : failed(strings, result.code));
    reload();
  };
  return (
    <Card title={acct.devicesTitle} description={acct.devicesDesc} id="settings-devices">
      {list === null ? (
        <p>{acct.loading}</p>
      ) : (
        <ul className="device-list">
          {list.devices.map((device) => (
            <li key={device.id} className="device-row">
              <div className="device-text">
                <div>
                  {device.platform === "EXTENSION" && `${acct.deviceExtension} · `}
                  <bdi>{device.name}</bdi>
                  {device.current && <span className="settings-badge">{acct.deviceCurrent}</span>}
                </div>
                {device.lastSeenAt !== undefined && device.lastSeenAt !== null && (
                  <div className="settings-hint">
                    {fill(acct.deviceLastSeen, {
                      date: formatDate(device.lastSeenAt, display.shownLanguage, "long"),
                    })}
                  </div>
                )}
              </div>
              {!device.current &&
                (confirming === device.id ? (
                  <div className="settings-actions">
                    <button
                      type="button"
                      className="button danger small"
                      disabled={working}
                      onClick={() => void revoke(device.id, device.name)}
                    >
                      {acct.deviceRevokeConfirm}
                    </button>
                    <button
                      type="button"
                      className="button ghost small"
                      onClick={() => {
                        setConfirming(null);
                      }}
                    >
                      {acct.cancel}
                    </button>
                  </div>
                ) : (
                  <button
                    type="button"
                    className="button outline small"
                    onClick={() => {
                      setConfirming(device.id);
                    }}
                  >
                    {acct.deviceRevoke}
                  </button>
                ))}
            </li>
          ))}
        </ul>
      )}
      <NoteLine note={note} />
    </Card>
  );
}
