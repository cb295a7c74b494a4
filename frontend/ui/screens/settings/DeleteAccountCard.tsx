// Deleting the account: the master password, the account's address typed again and any two-step code.
import { useState } from "react";
import { deleteAccount } from "../../../session";
import { useSecretInput } from "../secret-input";
import { Card, CardForm, Field, NoteLine, SecretField, type Note } from "./parts";
import { isAccountEmail } from "./rules";
import { failed, settle, type AccountCardProps } from "./account-card-hooks";

export function DeleteAccountCard({ session, status, strings }: AccountCardProps) {
  const [open, setOpen] = useState(false);
  const password = useSecretInput();
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [working, setWorking] = useState(false);
  const [note, setNote] = useState<Note | null>(null);
  const acct = strings.acct;
  const submit = async () => {
    if (!isAccountEmail(status.email, email)) {
      setNote({ text: acct.deleteMismatch, tone: "error" });
      return;
    }
    const typed = password.take();
    setWorking(true);
    setNote(null);
    const result = await settle(() => deleteAccount(session, { password: typed, email, code }));
    setWorking(false);
    if (!result.ok) {
      setNote(failed(strings, result.code));
      return;
    }
    setNote({ text: acct.deleted, tone: "ok" });
    // The shell shows the sign-in screen at its next status poll, leaving the note readable until then.
    void session.signOut();
  };
  return (
    <Card title={acct.deleteTitle} description={acct.deleteDesc} id="settings-delete">
      {open ? (
        <CardForm onSubmit={() => void submit()}>
          <SecretField label={strings.master} autoComplete="current-password" secret={password} />
          <Field label={acct.deleteEmail} type="email" ltr autoComplete="off" value={email} onValue={setEmail} />
          <Field
            label={acct.deleteCode}
            mono
            maxLength={16}
            autoComplete="one-time-code"
            value={code}
            onValue={setCode}
          />
          <div className="settings-actions">
            <button
              type="submit"
              className="button danger"
              disabled={working || password.length === 0 || email.trim() === ""}
            >
              {acct.deleteConfirm}
            </button>
            <button
              type="button"
              className="button ghost"
              onClick={() => {
                setOpen(false);
                password.clear();
                setNote(null);
              }}
            >
              {acct.cancel}
            </button>
          </div>
        </CardForm>
      ) : (
        <button
          type="button"
          className="button outline danger-text"
          onClick={() => {
            setOpen(true);
          }}
        >
          {acct.deleteStart}
        </button>
      )}
      <NoteLine note={note} />
    </Card>
  );
}
