// What only the website does, with a button that opens it.
import { Card } from "./parts";
import type { AccountCardProps } from "./account-card-hooks";

export function WebsiteCard({ strings, host }: AccountCardProps) {
  const acct = strings.acct;
  return (
    <Card title={acct.websiteTitle} description={acct.websiteDesc}>
      <ul className="settings-points">
        <li>{acct.websiteKeys}</li>
        <li>{acct.websiteGoogle}</li>
        <li>{acct.websiteTransfer}</li>
      </ul>
      <button
        type="button"
        className="button outline"
        onClick={() => {
          void host?.openSettingsPage();
        }}
      >
        {acct.websiteOpen}
      </button>
    </Card>
  );
}
