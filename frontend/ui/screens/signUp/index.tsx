import type { SignedOutScreenProps } from "../types";
import { Placeholder } from "../placeholder";

export function SignUpScreen({ strings }: SignedOutScreenProps) {
  return <Placeholder title={strings.acct.signUpTitle} />;
}
