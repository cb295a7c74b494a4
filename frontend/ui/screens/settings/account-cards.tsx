// The account sections: each talks to the service through the session's account operation and shows its
// outcome in its own note. One-time secrets live only in the card's state, so leaving the step, the tab or
// the unlocked vault forgets them.
import { useCallback, useEffect, useState } from "react";
import * as api from "../../../api";
import type { AccountResult, DateLocale, DeviceList, RecoveryStatus, TwoFactorStatus } from "../../../api";
import { bytesToBase64 } from "../../../crypto/base64";
import { browserClipboard, copyToClipboard, createRecoveryKey, fetchKeysForPassword } from "../../../session";
import { formatDate } from "../../shell/dates";
import { accountText, errorText, fill } from "../../text";
import type { TabScreenProps } from "../types";
import { useSecretInput } from "../secret-input";
import { Card, CardForm, Field, NoteLine, SecretField, type Note } from "./parts";
import { appCodeDigits, isAccountEmail, isAuthenticatorUri, lastGroupMatches, looksLikeEmail } from "./rules";

type Props = Pick<TabScreenProps, "session" | "status" | "strings" | "display" | "host">;

/** A thrown failure inside an account step (decoding, derivation) reads as "error". */
async function settle<T>(call: () => Promise<AccountResult<T>>): Promise<AccountResult<T>> {
  try {
    return await call();
  } catch {
    return { ok: false, code: "error" };
  }
}

/** Loads once on opening and again whenever `reload` is called; answers the last failure's code too. */
function useLoaded<T>(load: () => Promise<AccountResult<T>>): [T | null, () => void, string | null] {
  const [value, setValue] = useState<T | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [round, setRound] = useState(0);
  useEffect(() => {
    let live = true;
    void settle(load).then((result) => {
      if (!live) return;
      if (result.ok) setValue(result.data);
      else setFailure(result.code);
    });
    return () => {
      live = false;
    };
    // `load` is rebuilt on every render; the round alone says when to load again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [round]);
  return [
    value,
    useCallback(() => {
      setFailure(null);
      setRound((n) => n + 1);
    }, []),
    failure,
  ];
}

function useCopy(host: Props["host"], strings: Props["strings"], setNote: (note: Note) => void) {
  return (text: string) => {
    const clipboard = browserClipboard();
    copyToClipboard(text, host === null ? (clipboard === undefined ? {} : { clipboard }) : { host }).then(
      () => {
        setNote({ text: strings.copied, tone: "ok" });
      },
      () => {
        setNote({ text: errorText(strings, "copy_failed"), tone: "error" });
      },
    );
  };
}

const failed = (strings: Props["strings"], code: string): Note => ({ text: accountText(strings, code), tone: "error" });

type RecoveryStep =
  | { readonly kind: "idle" }
  | { readonly kind: "password" }
  | { readonly kind: "show"; readonly key: string; readonly body: api.RecoveryKeyBody };

export function RecoveryCards({ session, strings, display, host }: Props) {
  const [status, reload, loadFailure] = useLoaded<RecoveryStatus>(() => api.getRecoveryStatus(session));
  const [step, setStep] = useState<RecoveryStep>({ kind: "idle" });
  const password = useSecretInput();
  const [group, setGroup] = useState("");
  const [working, setWorking] = useState(false);
  const [note, setNote] = useState<Note | null>(null);
  const copy = useCopy(host, strings, setNote);
  const acct = strings.acct;

  const backToIdle = () => {
    setStep({ kind: "idle" });
    password.clear();
    setGroup("");
    setNote(null);
  };
  const create = async () => {
    const typed = password.take();
    setWorking(true);
    setNote(null);
    const result = await settle(() => createRecoveryKey(session, typed));
    setWorking(false);
    if (result.ok) setStep({ kind: "show", key: result.data.formatted, body: result.data.body });
    else setNote(failed(strings, result.code));
  };
  const save = async (key: string, body: api.RecoveryKeyBody) => {
    if (!lastGroupMatches(key, group)) {
      setNote({ text: acct.recoveryConfirmMismatch, tone: "error" });
      return;
    }
    setWorking(true);
    const result = await settle(() => api.saveRecoveryKey(session, body));
    setWorking(false);
    if (!result.ok) {
      setNote(failed(strings, result.code));
      return;
    }
    setStep({ kind: "idle" });
    setGroup("");
    setNote({ text: acct.recoverySaved, tone: "ok" });
    reload();
  };

  let statusLine = "";
  if (status !== null) {
    statusLine = status.hasRecoveryKey
      ? fill(acct.recoveryHasKey, { date: formatDate(status.recoverySetAt, display.shownLanguage, "long") })
      : acct.recoveryNoKey;
  }
  const cancel = (
    <button type="button" className="button ghost" onClick={backToIdle}>
      {acct.cancel}
    </button>
  );
  return (
    <>
      <Card title={acct.recoveryTitle} description={acct.recoveryDesc} id="settings-recovery">
        {statusLine !== "" && <p>{statusLine}</p>}
        {/* Whether a key exists is unknown: offer to load again, never to replace a key that may exist. */}
        {status === null && loadFailure !== null && step.kind === "idle" && (
          <>
            <p className="line error-line" role="alert">
              {accountText(strings, loadFailure)}
            </p>
            <div className="settings-actions">
              <button type="button" className="button outline" onClick={reload}>
                {acct.retry}
              </button>
            </div>
          </>
        )}
        {step.kind === "idle" && status !== null && (
          <div className="settings-actions">
            <button
              type="button"
              className={status.hasRecoveryKey ? "button outline" : "button primary"}
              onClick={() => {
                setStep({ kind: "password" });
                setNote(null);
              }}
            >
              {status.hasRecoveryKey ? acct.recoveryRegenerate : acct.recoveryCreate}
            </button>
            {status.hasRecoveryKey && <p className="settings-hint">{acct.recoveryRegenerateNote}</p>}
          </div>
        )}
        {step.kind === "password" && (
          <CardForm onSubmit={() => void create()}>
            <p>{acct.recoveryPassword}</p>
            <SecretField label={strings.master} autoComplete="current-password" secret={password} />
            <div className="settings-actions">
              <button type="submit" className="button primary" disabled={working || password.length === 0}>
                {working ? strings.loading : acct.continue}
              </button>
              {cancel}
            </div>
          </CardForm>
        )}
        {step.kind === "show" && (
          <CardForm onSubmit={() => void save(step.key, step.body)}>
            <h3 className="settings-subtitle">{acct.recoveryKeyTitle}</h3>
            <p className="secret-value mono" dir="ltr">
              {step.key}
            </p>
            <p className="settings-hint">{acct.recoveryKeyHint}</p>
            <div className="settings-actions">
              <button
                type="button"
                className="button outline small"
                onClick={() => {
                  copy(step.key);
                }}
              >
                {acct.copyKey}
              </button>
            </div>
            <Field
              label={acct.recoveryConfirm}
              mono
              maxLength={4}
              autoComplete="off"
              value={group}
              onValue={setGroup}
            />
            <div className="settings-actions">
              <button type="submit" className="button primary" disabled={working || group.trim().length !== 4}>
                {acct.recoverySave}
              </button>
              {cancel}
            </div>
          </CardForm>
        )}
        <NoteLine note={note} />
      </Card>
      <RecoveryEmailCard
        session={session}
        strings={strings}
        display={display}
        current={status?.recoveryEmail ?? null}
      />
    </>
  );
}

function RecoveryEmailCard({
  session,
  strings,
  display,
  current,
}: Pick<Props, "session" | "strings" | "display"> & { readonly current: string | null }) {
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
    const result = await settle(() => api.setRecoveryEmail(session, address, display.shownLanguage));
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

type TwoFactorStep =
  | { readonly kind: "none" }
  | { readonly kind: "setup"; readonly secret: string; readonly uri: string }
  | { readonly kind: "backup"; readonly codes: readonly string[] };

export function TwoFactorCard({ session, strings, host }: Props) {
  const [status, reload] = useLoaded<TwoFactorStatus>(() => api.getTwoFactorStatus(session));
  const [step, setStep] = useState<TwoFactorStep>({ kind: "none" });
  const [setupCode, setSetupCode] = useState("");
  const [offCode, setOffCode] = useState("");
  const [fallbackCode, setFallbackCode] = useState("");
  const [working, setWorking] = useState(false);
  const [note, setNote] = useState<Note | null>(null);
  const copy = useCopy(host, strings, setNote);
  const acct = strings.acct;

  const attempt = async <T,>(call: () => Promise<AccountResult<T>>, success?: string): Promise<T | null> => {
    setWorking(true);
    setNote(null);
    const result = await settle(call);
    setWorking(false);
    reload();
    if (!result.ok) {
      setNote(failed(strings, result.code));
      return null;
    }
    if (success !== undefined) setNote({ text: success, tone: "ok" });
    return result.data;
  };

  let body;
  if (step.kind === "setup") {
    body = (
      <CardForm
        onSubmit={() =>
          void attempt(() => api.confirmTotp(session, setupCode)).then((data) => {
            if (data === null) return;
            setSetupCode("");
            setStep({ kind: "backup", codes: data.backupCodes });
          })
        }
      >
        <p>{acct.twoFactorSecret}</p>
        <p className="secret-value mono" dir="ltr">
          {step.secret}
        </p>
        <div className="settings-actions">
          <button
            type="button"
            className="button outline small"
            onClick={() => {
              copy(step.secret);
            }}
          >
            {acct.copySecret}
          </button>
          {isAuthenticatorUri(step.uri) && (
            <a className="button ghost small" href={step.uri}>
              {acct.twoFactorOpenApp}
            </a>
          )}
        </div>
        <Field
          label={acct.twoFactorCode}
          mono
          inputMode="numeric"
          autoComplete="one-time-code"
          maxLength={6}
          value={setupCode}
          onValue={(value) => {
            setSetupCode(appCodeDigits(value));
          }}
        />
        <div className="settings-actions">
          <button type="submit" className="button primary" disabled={working || setupCode.length !== 6}>
            {acct.twoFactorConfirm}
          </button>
          <button
            type="button"
            className="button ghost"
            onClick={() => {
              setStep({ kind: "none" });
              setSetupCode("");
            }}
          >
            {acct.cancel}
          </button>
        </div>
      </CardForm>
    );
  } else if (step.kind === "backup") {
    body = (
      <div>
        <h3 className="settings-subtitle">{acct.backupTitle}</h3>
        <ul className="backup-codes mono" dir="ltr">
          {step.codes.map((code) => (
            <li key={code}>{code}</li>
          ))}
        </ul>
        <p className="settings-hint">{acct.backupHint}</p>
        <div className="settings-actions">
          <button
            type="button"
            className="button outline small"
            onClick={() => {
              copy(step.codes.join("\n"));
            }}
          >
            {acct.copyCodes}
          </button>
          <button
            type="button"
            className="button primary"
            onClick={() => {
              setStep({ kind: "none" });
              setNote(null);
            }}
          >
            {acct.done}
          </button>
        </div>
      </div>
    );
  } else if (status === null) {
    body = <p>{acct.loading}</p>;
  } else if (!status.enabled) {
    body = (
      <>
        <p>{acct.twoFactorOff}</p>
        <button
          type="button"
          className="button primary"
          disabled={working}
          onClick={() =>
            void attempt(() => api.startTotpSetup(session)).then((data) => {
              if (data !== null) setStep({ kind: "setup", secret: data.secret, uri: data.otpauthUri });
            })
          }
        >
          {acct.twoFactorEnable}
        </button>
      </>
    );
  } else {
    const fallbackOn = status.emailFallback === true;
    const switchFallback = () => {
      if (!fallbackOn && fallbackCode.trim() === "") {
        setNote({ text: acct.emailFallbackOff, tone: "error" });
        return;
      }
      const change: api.EmailFallbackChange = fallbackOn ? { on: false } : { on: true, code: fallbackCode };
      void attempt(() => api.setEmailFallback(session, change)).then((data) => {
        if (data !== null) setFallbackCode("");
      });
    };
    body = (
      <>
        <p>{fill(acct.twoFactorOn, { count: status.backupCodesLeft ?? 0 })}</p>
        <CardForm
          onSubmit={() =>
            void attempt(() => api.disableTwoFactor(session, offCode), acct.twoFactorDisabled).then((data) => {
              if (data !== null) setOffCode("");
            })
          }
        >
          <Field
            label={acct.twoFactorDisableLabel}
            mono
            maxLength={16}
            autoComplete="one-time-code"
            value={offCode}
            onValue={setOffCode}
          />
          <div className="settings-actions">
            <button type="submit" className="button outline" disabled={working || offCode.trim() === ""}>
              {acct.twoFactorDisable}
            </button>
          </div>
        </CardForm>
        {status.emailFallbackAllowed !== false && (
          <div className="settings-subpart">
            <h3 className="settings-subtitle">{acct.emailFallbackTitle}</h3>
            <p>{fallbackOn ? acct.emailFallbackOn : acct.emailFallbackOff}</p>
            <CardForm onSubmit={switchFallback}>
              {!fallbackOn && (
                <Field
                  label={acct.twoFactorDisableLabel}
                  mono
                  maxLength={16}
                  autoComplete="one-time-code"
                  value={fallbackCode}
                  onValue={setFallbackCode}
                />
              )}
              <div className="settings-actions">
                <button type="submit" className="button outline" disabled={working}>
                  {fallbackOn ? acct.emailFallbackDisable : acct.emailFallbackEnable}
                </button>
              </div>
            </CardForm>
          </div>
        )}
      </>
    );
  }
  return (
    <Card title={acct.twoFactorTitle} description={acct.twoFactorDesc} id="settings-two-factor">
      {body}
      <NoteLine note={note} />
    </Card>
  );
}

export function DevicesCard({ session, strings, display }: Props) {
  const [list, reload] = useLoaded<DeviceList>(() => api.listDevices(session));
  const [confirming, setConfirming] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  const [note, setNote] = useState<Note | null>(null);
  const acct = strings.acct;
  const revoke = async (id: string, name: string) => {
    setWorking(true);
    const result = await settle(() => api.revokeDevice(session, id));
    setWorking(false);
    setConfirming(null);
    setNote(result.ok ? { text: fill(acct.deviceRevoked, { name }), tone: "ok" } : failed(strings, result.code));
    reload();
  };
  return (
    <Card title={acct.devicesTitle} description={acct.devicesDesc} id="settings-devices">
      {list === null ? (
        <p>{acct.loading}</p>
      ) : (
        <ul className="device-list">
          {list.devices.map((device) => (
            <li key={device.id} className="device-row">
              <div className="device-text">
                <div>
                  {device.platform === "EXTENSION" && `${acct.deviceExtension} · `}
                  <bdi>{device.name}</bdi>
                  {device.current && <span className="settings-badge">{acct.deviceCurrent}</span>}
                </div>
                {device.lastSeenAt !== undefined && device.lastSeenAt !== null && (
                  <div className="settings-hint">
                    {fill(acct.deviceLastSeen, {
                      date: formatDate(device.lastSeenAt, display.shownLanguage, "long"),
                    })}
                  </div>
                )}
              </div>
              {!device.current &&
                (confirming === device.id ? (
                  <div className="settings-actions">
                    <button
                      type="button"
                      className="button danger small"
                      disabled={working}
                      onClick={() => void revoke(device.id, device.name)}
                    >
                      {acct.deviceRevokeConfirm}
                    </button>
                    <button
                      type="button"
                      className="button ghost small"
                      onClick={() => {
                        setConfirming(null);
                      }}
                    >
                      {acct.cancel}
                    </button>
                  </div>
                ) : (
                  <button
                    type="button"
                    className="button outline small"
                    onClick={() => {
                      setConfirming(device.id);
                    }}
                  >
                    {acct.deviceRevoke}
                  </button>
                ))}
            </li>
          ))}
        </ul>
      )}
      <NoteLine note={note} />
    </Card>
  );
}

const dateLocales: readonly { readonly value: DateLocale; readonly key: "regionalIQ" | "regionalSA" | "regionalEG" }[] =
  [
    { value: "ar-IQ", key: "regionalIQ" },
    { value: "ar-SA", key: "regionalSA" },
    { value: "ar-EG", key: "regionalEG" },
  ];

export function DateFormatCard({ session, strings }: Props) {
  const [loaded] = useLoaded(() => api.getPreferences(session));
  const [chosen, setChosen] = useState<DateLocale | null>(null);
  const [note, setNote] = useState<Note | null>(null);
  const shown = chosen ?? loaded?.dateLocale ?? null;
  const acct = strings.acct;
  const choose = async (value: DateLocale) => {
    setChosen(value);
    setNote(null);
    const result = await settle(() => api.setDateLocale(session, value));
    setNote(result.ok ? { text: acct.regionalSaved, tone: "ok" } : failed(strings, result.code));
  };
  return (
    <Card title={acct.regionalTitle} description={acct.regionalDesc} id="settings-date-format">
      <div className="settings-actions" role="group" aria-label={acct.regionalTitle}>
        {dateLocales.map(({ value, key }) => (
          <button
            key={value}
            type="button"
            aria-pressed={shown === value}
            className={shown === value ? "button primary" : "button outline"}
            onClick={() => void choose(value)}
          >
            {acct[key]}
          </button>
        ))}
      </div>
      <NoteLine note={note} />
    </Card>
  );
}

export function WebsiteCard({ strings, host }: Props) {
  const acct = strings.acct;
  return (
    <Card title={acct.websiteTitle} description={acct.websiteDesc}>
      <ul className="settings-points">
        <li>{acct.websiteKeys}</li>
        <li>{acct.websiteGoogle}</li>
        <li>{acct.websiteTransfer}</li>
      </ul>
      <button
        type="button"
        className="button outline"
        onClick={() => {
          void host?.openSettingsPage();
        }}
      >
        {acct.websiteOpen}
      </button>
    </Card>
  );
}

export function DeleteAccountCard({ session, status, strings }: Props) {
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
    const result = await settle(() =>
      api.deleteAccount(
        session,
        { password: typed, email, code },
        { fetchKeysForPassword: (_port, typedPassword) => fetchKeysForPassword(session, typedPassword), bytesToBase64 },
      ),
    );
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
