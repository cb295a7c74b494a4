// Unlocking with the platform authenticator, where the host has one.
import { useHelloAvailable } from "../hello-available";
import { useSecretInput } from "../secret-input";
import { Card, CardForm, SecretField, TurnedOnCard } from "./parts";
import type { DeviceCardProps } from "./device-card-props";

export function HelloCard({ session, status, strings, run, runner, host }: DeviceCardProps) {
  const available = useHelloAvailable(host);
  const password = useSecretInput();
  if (status.hello === true) {
    return (
      <TurnedOnCard
        title={strings.helloTitle}
        note={strings.helloOn}
        offLabel={strings.helloDisable}
        busy={runner.busy}
        onOff={() => void run(() => session.disableHello(), strings.helloDisabled)}
      />
    );
  }
  // Until the host answers, nothing: a set-up form that vanishes a moment later on Linux reads as a fault.
  if (available === null) return null;
  if (!available) {
    // Where the platform has no authenticator of its own to set up (Linux), the card has nothing to offer.
    if (strings.helloUnavailableNote === "") return null;
    return (
      <Card title={strings.helloTitle}>
        <p>{strings.helloUnavailableNote}</p>
      </Card>
    );
  }
  const submit = () => {
    const typed = password.take();
    void run(() => session.setupHello(typed), strings.helloEnabled);
  };
  return (
    <Card title={strings.helloTitle} description={strings.helloOff}>
      <CardForm onSubmit={submit}>
        <SecretField label={strings.master} autoComplete="current-password" secret={password} />
        <div className="settings-actions">
          <button type="submit" className="button primary" disabled={runner.busy || password.length === 0}>
            {strings.helloEnable}
          </button>
        </div>
      </CardForm>
    </Card>
  );
}
