// The recovery address: shows the current one and sends a confirmation link to a new one.
import { useState } from "react";
import { setRecoveryEmail } from "../../../session";
import { fill } from "../../text";
import { Card, CardForm, Field, NoteLine, type Note } from "./parts";
import { looksLikeEmail } from "./rules";
import { failed, settle, type AccountCardProps } from "./account-card-hooks";

export function RecoveryEmailCard({
  session,
  strings,
  display,
  current,
}: Pick<AccountCardProps, "session" | "strings" | "display"> & { readonly current: string | null }) {
  const [email, setEmail] = useState("");
  const [working, setWorking] = useState(false);
  const [note, setNote] = useState<Note | null>(null);
  const acct = strings.acct;
  const send = async () => {
    if (!looksLikeEmail(email)) {
      setNote({ text: acct.emailInvalid, tone: "error" });
      return;
    }
    const address = email.trim();
    setWorking(true);
    setNote(null);
    const result = await settle(() => setRecoveryEmail(session, address, display.shownLanguage));
    setWorking(false);
    if (!result.ok) {
      setNote(failed(strings, result.code));
      return;
    }
    setEmail("");
    setNote({ text: fill(acct.recoveryEmailSent, { email: address }), tone: "ok" });
  };
  return (
    <Card title={acct.recoveryEmailTitle} description={acct.recoveryEmailDesc}>
      <p>
        {current === null ? (
          acct.recoveryEmailNone
        ) : (
          <>
            {fill(acct.recoveryEmailCurrent, { email: "" })}
            <span dir="ltr">{current}</span>
          </>
        )}
      </p>
      <CardForm onSubmit={() => void send()}>
        <Field label={acct.recoveryEmailLabel} type="email" ltr autoComplete="email" value={email} onValue={setEmail} />
        <div className="settings-actions">
          <button type="submit" className="button outline" disabled={working || email.trim() === ""}>
            {acct.recoveryEmailSend}
          </button>
        </div>
      </CardForm>
      <NoteLine note={note} />
    </Card>
  );
}
