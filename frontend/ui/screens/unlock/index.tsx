import type { SignedOutScreenProps } from "../types";
import { Placeholder } from "../placeholder";

export function UnlockScreen({ strings, status }: SignedOutScreenProps) {
  return <Placeholder title={strings.lockedTitle} detail={status.email ?? undefined} />;
}
