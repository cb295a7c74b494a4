// The program's version, the update check and installing an offered update.
import { useState } from "react";
import { buildConfig } from "../../../config";
import { fill } from "../../text";
import { Card } from "./parts";
import { nextUpdateState, type UpdateEvent, type UpdateState } from "./rules";
import type { DeviceCardProps } from "./device-card-props";

export function UpdatesCard({ strings, host, update }: DeviceCardProps) {
  const [state, setState] = useState<UpdateState>(
    update === null ? { kind: "idle" } : { kind: "available", offer: update },
  );
  if (host === null) return null;
  const move = (event: UpdateEvent) => {
    setState((current) => nextUpdateState(current, event));
  };
  const check = () => {
    move({ kind: "check" });
    void host.updateCheck().then((answer) => {
      move(answer.ok ? { kind: "checked", offer: answer.value } : { kind: "failed" });
    });
  };
  const install = () => {
    move({ kind: "install" });
    // Success ends with the host restarting the program, so only a failure comes back here.
    void host.updateInstall().then((answer) => {
      if (!answer.ok || !answer.value) move({ kind: "failed" });
    });
  };
  const checkButton = (
    <button
      type="button"
      className="button outline"
      disabled={state.kind === "checking" || state.kind === "installing"}
      onClick={check}
    >
      {state.kind === "checking" ? strings.loading : strings.checkUpdates}
    </button>
  );
  return (
    <Card title={strings.updatesTitle} id="settings-updates">
      <p>{fill(strings.currentVersion, { version: buildConfig.version })}</p>
      {state.kind === "available" ? (
        <>
          <p>{fill(strings.updateAvailable, { version: state.offer.version })}</p>
          {state.offer.notes !== null && state.offer.notes !== "" && (
            <p className="update-notes" dir="auto">
              {state.offer.notes}
            </p>
          )}
          <div className="settings-actions">
            <button type="button" className="button primary" onClick={install}>
              {strings.installUpdate}
            </button>
          </div>
        </>
      ) : (
        <div className="settings-actions">{checkButton}</div>
      )}
      <p className="line success-line" role="status">
        {state.kind === "current" ? strings.upToDate : state.kind === "installing" ? strings.updating : ""}
      </p>
      <p className="line error-line" role="alert">
        {state.kind === "failed" ? strings.updateFailed : ""}
      </p>
      <p className="settings-hint">{strings.updateSigned}</p>
    </Card>
  );
}
