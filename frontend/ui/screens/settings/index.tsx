// The Settings tab: this computer's settings, the account-wide saving switches, the account sections while
// online, then sign-out.
import { focusOnArrival } from "../../shell/focus";
import type { TabScreenProps } from "../types";
import {
  DateFormatCard,
  DeleteAccountCard,
  DevicesCard,
  RecoveryCards,
  TwoFactorCard,
  WebsiteCard,
} from "./account-cards";
import { ExportCard } from "./ExportCard";
import { ImportCard } from "./ImportCard";
import { AutoSaveCard, DisplayCard, HelloCard, LastCard, OfflineCopyCard, PinCard, UpdatesCard } from "./device-cards";
import "./settings.css";

export function SettingsTab(props: TabScreenProps) {
  const { strings, status } = props;
  return (
    <div className="settings-tab">
      <header className="settings-header">
        <h1 ref={focusOnArrival} tabIndex={-1}>
          {strings.settingsTitle}
        </h1>
        <p>{strings.settingsSubtitle}</p>
      </header>
      <PinCard {...props} />
      <DisplayCard {...props} />
      <UpdatesCard {...props} />
      <HelloCard {...props} />
      <AutoSaveCard {...props} />
      <OfflineCopyCard {...props} />
      <ImportCard {...props} />
      {status.offline !== true && (
        <>
          <ExportCard {...props} />
          <RecoveryCards {...props} />
          <TwoFactorCard {...props} />
          <DevicesCard {...props} />
          <DateFormatCard {...props} />
          <WebsiteCard {...props} />
          <DeleteAccountCard {...props} />
        </>
      )}
      <LastCard {...props} />
    </div>
  );
}
