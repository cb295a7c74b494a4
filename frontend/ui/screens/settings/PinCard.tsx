// The PIN of this device: setting it up with the master password, or turning it off.
import { useState } from "react";
import { useSecretInput } from "../secret-input";
import { Card, CardForm, SecretField, TurnedOnCard } from "./parts";
import { pinDigits } from "./rules";
import type { DeviceCardProps } from "./device-card-props";

export function PinCard({ session, status, strings, run, runner }: DeviceCardProps) {
  const password = useSecretInput();
  const pin = useSecretInput({ filter: pinDigits });
  const repeat = useSecretInput({ filter: pinDigits });
  const [mismatch, setMismatch] = useState(false);
  if (status.pin) {
    return (
      <TurnedOnCard
        title={strings.pinTitle}
        note={strings.pinOn}
        offLabel={strings.pinDisable}
        busy={runner.busy}
        onOff={() => void run(() => session.disablePin(), strings.pinDisabled)}
      />
    );
  }
  const submit = () => {
    // Two different PINs keep all three fields for correcting; matching ones leave them at once.
    if (pin.peek() !== repeat.peek()) {
      setMismatch(true);
      return;
    }
    const typed = password.take();
    const chosen = pin.take();
    repeat.clear();
    setMismatch(false);
    void run(() => session.setupPin(typed, chosen), strings.pinEnabled);
  };
  const pinProps = { inputMode: "numeric", autoComplete: "off", mono: true, maxLength: 4 } as const;
  return (
    <Card title={strings.pinTitle} description={strings.pinOff}>
      <CardForm onSubmit={submit}>
        <SecretField label={strings.master} autoComplete="current-password" secret={password} />
        <SecretField label={strings.pinNew} {...pinProps} secret={pin} />
        <SecretField label={strings.pinRepeat} {...pinProps} secret={repeat} />
        <p className="line error-line" role="alert">
          {mismatch ? strings.pinMismatch : ""}
        </p>
        <div className="settings-actions">
          <button
            type="submit"
            className="button primary"
            disabled={runner.busy || password.length === 0 || pin.length < 4 || repeat.length < 4}
          >
            {strings.pinEnable}
          </button>
        </div>
      </CardForm>
    </Card>
  );
}
