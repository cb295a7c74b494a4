import type { TabScreenProps } from "../types";
import { Placeholder } from "../placeholder";

export function VaultTab({ strings }: TabScreenProps) {
  return <Placeholder title={strings.vaultTitle} />;
}
