import type { TabScreenProps } from "../types";
import { Placeholder } from "../placeholder";

export function SettingsTab({ strings }: TabScreenProps) {
  return <Placeholder title={strings.settingsTitle} />;
}
