// The Settings tab: this computer's settings, the account-wide saving switches, the account sections while
// online, then sign-out.
import { focusOnArrival } from "../../shell/focus";
import type { TabScreenProps } from "../types";
import { AutoSaveCard } from "./AutoSaveCard";
import { DateFormatCard } from "./DateFormatCard";
import { DeleteAccountCard } from "./DeleteAccountCard";
import { DevicesCard } from "./DevicesCard";
import { DisplayCard } from "./DisplayCard";
import { ExportCard } from "./ExportCard";
import { HelloCard } from "./HelloCard";
import { ImportCard } from "./ImportCard";
import { OfflineCopyCard } from "./OfflineCopyCard";
import { PinCard } from "./PinCard";
import { RecoveryCards } from "./RecoveryCards";
import { SignOutCard } from "./SignOutCard";
import { TwoFactorCard } from "./TwoFactorCard";
import { UpdatesCard } from "./UpdatesCard";
import { WebsiteCard } from "./WebsiteCard";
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
      <SignOutCard {...props} />
    </div>
  );
}
