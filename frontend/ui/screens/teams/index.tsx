import type { TabScreenProps } from "../types";
import { Placeholder } from "../placeholder";

export function TeamsTab({ strings }: TabScreenProps) {
  return <Placeholder title={strings.tabs.teams} />;
}
