import type { SignedOutScreenProps } from "../types";
import { Placeholder } from "../placeholder";

export function TwoFactorScreen({ strings }: SignedOutScreenProps) {
  return <Placeholder title={strings.twoFactorTitle} />;
}
