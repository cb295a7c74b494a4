import type { SignedOutScreenProps } from "../types";
import { Placeholder } from "../placeholder";

export function SignInScreen({ strings, status }: SignedOutScreenProps) {
  return (
    <>
      {status.notice === "signed_out" && <p className="notice-box warning">{strings.signedOutNotice}</p>}
      <Placeholder title={strings.signInTitle} />
    </>
  );
}
