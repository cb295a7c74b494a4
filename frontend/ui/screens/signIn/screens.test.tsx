// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { SessionResult, SessionStatus } from "../../../session";
import { scriptedSession, statusOf } from "../../../test-support/scripted-session";
import { createActionRunner, type RunnerState } from "../../shell/runner";
import { stringsFor } from "../../text";
import type { SignedOutScreenProps } from "../types";
import { SignInScreen } from ".";
import { SignUpScreen } from "../signUp";
import { TwoFactorScreen } from "../twoFactor";
import { UnlockScreen } from "../unlock";
import { FakeHost } from "../../../test-support/host-fake";
import type { Host } from "../../../session";
import { useState, useSyncExternalStore, type ComponentType } from "react";

const strings = stringsFor("en", "linux", "example.com");
const email = "sara@example.com";

/** A screen inside a real runner and a status that follows the results, as the shell would place it. */
function place(
  Screen: ComponentType<SignedOutScreenProps>,
  status: SessionStatus,
  answer: (status: SessionStatus) => SessionResult = (current) => ({ status: current }),
  host: Host | null = null,
) {
  const session = scriptedSession({ status, result: answer });
  const calls = {
    signIn: vi.spyOn(session, "signIn"),
    secondFactor: vi.spyOn(session, "secondFactor"),
    unlock: vi.spyOn(session, "unlock"),
    unlockWithPin: vi.spyOn(session, "unlockWithPin"),
    signUp: vi.spyOn(session, "signUp"),
  };
  let show: (next: SessionStatus) => void = () => undefined;
  const runner = createActionRunner({
    ready: () => true,
    showStatus: (next) => {
      show(next);
    },
    storage: null,
  });
  function Host() {
    const [current, setCurrent] = useState(status);
    show = setCurrent;
    const state: RunnerState = useSyncExternalStore(runner.subscribe, runner.state);
    return (
      <Screen
        session={session}
        status={current}
        strings={strings}
        display={{
          language: "en",
          shownLanguage: "en",
          theme: "light",
          dark: false,
          fontSize: "default",
          setLanguage: () => undefined,
          setTheme: () => undefined,
          setFontSize: () => undefined,
        }}
        run={runner.run}
        runner={state}
        showStatus={setCurrent}
        host={host}
        setSigningUp={() => undefined}
      />
    );
  }
  render(<Host />);
  return { calls, runner };
}

afterEach(cleanup);
// A loaded machine types slowly; long texts are pasted, as a password manager's user often does.
vi.setConfig({ testTimeout: 30_000 });

async function paste(user: ReturnType<typeof userEvent.setup>, label: string, text: string) {
  await user.click(screen.getByLabelText(label));
  await user.paste(text);
}

describe("sign-up checks", () => {
  const strong = "cedar river lantern 47 quietly";
  it.each([
    ["no top-level part", "sara@example", strong, strong, true, strings.acct.emailInvalid],
    ["one-letter top level", "sara@example.c", strong, strong, true, strings.acct.emailInvalid],
    ["space in the address", "sara ahmed@example.com", strong, strong, true, strings.acct.emailInvalid],
    ["nothing before the at sign", "@example.com", strong, strong, true, strings.acct.emailInvalid],
    // Length is checked before strength: an 11-character weak password gets the length message.
    ["11 characters", email, "aaaaaaaaaaa", "aaaaaaaaaaa", true, strings.acct.masterTooShort],
    ["12 characters scoring Fair", email, "sunflowerbed", "sunflowerbed", true, strings.acct.masterTooWeak],
    ["confirmation differs", email, strong, `${strong} `, true, strings.acct.mismatch],
    ["terms not ticked", email, strong, strong, false, strings.acct.termsRequired],
  ])("%s: shows its message and sends nothing", async (_, address, password, confirmation, agree, message) => {
    const user = userEvent.setup();
    const { calls } = place(SignUpScreen, statusOf({}));
    await paste(user, strings.email, address);
    await paste(user, strings.master, password);
    await paste(user, strings.acct.confirmMaster, confirmation);
    if (agree) await user.click(screen.getByLabelText(strings.acct.terms));
    await user.click(screen.getByRole("button", { name: strings.acct.signUpSubmit }));
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(calls.signUp).not.toHaveBeenCalled();
  });

  it("a two-letter top level passes; success empties the passwords and asks to check the e-mail", async () => {
    const user = userEvent.setup();
    const { calls } = place(SignUpScreen, statusOf({}));
    await paste(user, strings.email, "  sara@example.iq ");
    await paste(user, strings.master, strong);
    expect(screen.getByText("Strength: Very strong")).toBeTruthy();
    const described = screen.getByLabelText(strings.master).getAttribute("aria-describedby");
    expect(document.getElementById(described ?? "")?.textContent).toBe(strings.acct.masterHint);
    await paste(user, strings.acct.confirmMaster, strong);
    await user.click(screen.getByLabelText(strings.acct.terms));
    await user.click(screen.getByRole("button", { name: strings.acct.signUpSubmit }));
    // The real key derivation runs here; give it time on a slow machine.
    await screen.findByText(strings.acct.sentTitle, {}, { timeout: 100_000 });
    expect(document.activeElement).toBe(screen.getByRole("heading", { name: strings.acct.sentTitle }));
    expect(calls.signUp).toHaveBeenCalledOnce();
    expect(calls.signUp.mock.calls[0]?.[0]).toMatchObject({ email: "sara@example.iq", locale: "en" });
    expect(screen.getByText(/We sent a confirmation link to sara@example.iq\./)).toBeTruthy();
  }, 120_000);
});

describe("second step", () => {
  const codeLabel = strings.code;
  it.each([
    ["six digits submit by themselves as an app code", "123456", { code: "123456" }],
    ["a space between digits still submits, once", "123 456", { code: "123456" }],
    ["Arabic-Indic digits are the same code", "١٢٣٤٥٦", { code: "123456" }],
    ["so are Eastern Arabic-Indic ones", "۱۲۳۴۵۶", { code: "123456" }],
  ])("%s", async (_, typed, sent) => {
    const user = userEvent.setup();
    const { calls } = place(TwoFactorScreen, statusOf({ state: "two-factor", email, methods: ["totp", "backup"] }));
    await user.type(screen.getByLabelText(codeLabel), typed);
    await waitFor(() => {
      expect(calls.secondFactor).toHaveBeenCalledOnce();
    });
    expect(calls.secondFactor).toHaveBeenCalledWith({ ...sent, replaceDevice: false });
    expect(screen.getByLabelText<HTMLInputElement>(codeLabel).value).toBe("");
  });

  it.each([
    ["seven digits", "1234567"],
    ["letters and a dash", "abcd-1234"],
  ])("%s (pasted) wait for Confirm and go as a backup code", async (_, typed) => {
    const user = userEvent.setup();
    const { calls } = place(TwoFactorScreen, statusOf({ state: "two-factor", email, methods: ["totp", "backup"] }));
    await paste(user, codeLabel, typed);
    expect(calls.secondFactor).not.toHaveBeenCalled();
    await user.click(screen.getByRole("button", { name: strings.confirm }));
    expect(calls.secondFactor).toHaveBeenCalledWith({ backupCode: typed, replaceDevice: false });
  });

  it("starts in PIN mode when offered, shows tries left, and a mode change clears field and line", async () => {
    const user = userEvent.setup();
    const { calls } = place(
      TwoFactorScreen,
      statusOf({ state: "two-factor", email, methods: ["pin", "totp", "email"] }),
      (status) => ({ status, error: "invalid_pin", attemptsLeft: 3 }),
    );
    await user.type(screen.getByLabelText(strings.pinLabel), "4321");
    expect(calls.secondFactor).toHaveBeenCalledExactlyOnceWith({ pin: "4321", replaceDevice: false });
    await screen.findByText("Wrong PIN. Tries left: 3.");
    await user.type(screen.getByLabelText(strings.pinLabel), "12");
    await user.click(screen.getByRole("button", { name: strings.useAppCode }));
    expect(screen.queryByText("Wrong PIN. Tries left: 3.")).toBeNull();
    expect(screen.getByLabelText<HTMLInputElement>(codeLabel).value).toBe("");
    // Links lead to the other modes only.
    expect(screen.getByRole("button", { name: strings.usePin })).toBeTruthy();
    expect(screen.queryByRole("button", { name: strings.useAppCode })).toBeNull();
    await user.click(screen.getByRole("button", { name: strings.useEmailCode }));
    expect(screen.queryByRole("button", { name: strings.confirm })).toBeNull();
    expect(screen.getByText(strings.emailCodeHint)).toBeTruthy();
  });

  it("e-mail mode shows its field only after a request that succeeded", async () => {
    const user = userEvent.setup();
    let fail = true;
    place(TwoFactorScreen, statusOf({ state: "two-factor", email, methods: ["totp", "email"] }), (status) =>
      fail ? { status, error: "rate_limited" } : { status },
    );
    await user.click(screen.getByRole("button", { name: strings.useEmailCode }));
    const send = () => screen.getByRole<HTMLButtonElement>("button", { name: strings.sendEmailCode });
    await user.click(send());
    // The refused request has ended once the button can be pressed again.
    await waitFor(() => {
      expect(send().disabled).toBe(false);
    });
    expect(screen.queryByLabelText(strings.emailCodeLabel)).toBeNull();
    fail = false;
    await user.click(send());
    expect(await screen.findByLabelText(strings.emailCodeLabel)).toBeTruthy();
    expect(screen.getByRole("button", { name: strings.resendEmailCode })).toBeTruthy();
  });

  it("after pin_locked drops the PIN from the methods, the screen works as code mode", async () => {
    const user = userEvent.setup();
    place(TwoFactorScreen, statusOf({ state: "two-factor", email, methods: ["pin", "totp"] }), (status) => ({
      status: { ...status, methods: ["totp"] },
      error: "pin_locked",
    }));
    await user.type(screen.getByLabelText(strings.pinLabel), "1111");
    expect(await screen.findByLabelText(codeLabel)).toBeTruthy();
    expect(screen.queryByRole("button", { name: strings.usePin })).toBeNull();
  });
});

describe("unlock", () => {
  it("the PIN field keeps four digits only and submits by itself once", async () => {
    const user = userEvent.setup();
    const { calls } = place(UnlockScreen, statusOf({ state: "locked", email, pin: true }), (status) => ({
      status,
      error: "invalid_pin",
      attemptsLeft: 4,
    }));
    const field = screen.getByLabelText<HTMLInputElement>(strings.pinLabel);
    await user.type(field, "12 34");
    expect(calls.unlockWithPin).toHaveBeenCalledExactlyOnceWith("1234");
    await screen.findByText("Wrong PIN. Tries left: 4.");
    expect(field.value).toBe("");
    await user.type(field, "9a8b7c6d5");
    expect(calls.unlockWithPin).toHaveBeenLastCalledWith("9876");
    expect(calls.unlockWithPin).toHaveBeenCalledTimes(2);
    await user.clear(field);
    await user.type(field, "١٢٣٤");
    expect(calls.unlockWithPin).toHaveBeenLastCalledWith("1234");
  });

  it("pin_locked switches the field to the master password", async () => {
    const user = userEvent.setup();
    const { calls } = place(
      UnlockScreen,
      statusOf({ state: "locked", email, pin: true, hello: true }),
      (status) => ({ status: { ...status, pin: false }, error: "pin_locked" }),
      new FakeHost(),
    );
    // The authenticator comes first, then "or", then the PIN field.
    const hello = await screen.findByRole("button", { name: strings.helloUnlock });
    const pin = screen.getByLabelText(strings.pinLabel);
    expect(hello.compareDocumentPosition(pin) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    await user.type(pin, "0000");
    const master = await screen.findByLabelText(strings.master);
    expect(screen.queryByLabelText(strings.pinLabel)).toBeNull();
    expect(screen.queryByRole("button", { name: strings.usePin })).toBeNull();
    await user.type(master, "correct horse");
    await user.click(screen.getByRole("button", { name: strings.unlock }));
    expect(calls.unlock).toHaveBeenCalledWith("correct horse");
    expect((master as HTMLInputElement).value).toBe("");
  });

  it.each<[string, boolean, () => Host | null]>([
    ["a host with an authenticator", true, () => new FakeHost()],
    ["a host without one", false, () => Object.assign(new FakeHost(), { authenticatorAvailable: false })],
    [
      "a host that refuses the question",
      false,
      () => {
        const host = new FakeHost();
        host.failing.add("hello_available");
        return host;
      },
    ],
    ["no host", false, () => null],
  ])("the authenticator button, turned on for the account, with %s: shown %s", async (_, shown, host) => {
    place(UnlockScreen, statusOf({ state: "locked", email, hello: true }), undefined, host());
    // The field is there at once; the button follows the host's answer.
    await screen.findByLabelText(strings.master);
    await waitFor(() => {
      expect(screen.queryByRole("button", { name: strings.helloUnlock }) !== null).toBe(shown);
    });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(screen.queryByRole("button", { name: strings.helloUnlock }) !== null).toBe(shown);
    expect(screen.queryByText(strings.orBelow) !== null).toBe(shown);
  });

  it("offline hints follow the network error", async () => {
    const session = statusOf({ state: "locked", email, pin: true, hello: true });
    place(UnlockScreen, session);
    expect(screen.queryByText(strings.offlinePinHint)).toBeNull();
    cleanup();

    const again = createActionRunner({
      ready: () => true,
      showStatus: () => undefined,
      storage: null,
      initial: { error: "network" },
    });
    render(
      <UnlockScreen
        session={scriptedSession({ status: session })}
        status={session}
        strings={strings}
        display={{} as SignedOutScreenProps["display"]}
        run={again.run}
        runner={again.state()}
        showStatus={() => undefined}
        host={new FakeHost()}
        setSigningUp={() => undefined}
      />,
    );
    expect(screen.getByText(strings.offlinePinHint)).toBeTruthy();
    expect(await screen.findByText(strings.offlineHelloHint)).toBeTruthy();
  });
});

describe("secrets stay out of the page's HTML", () => {
  // React writes a controlled input's text into its value attribute, where it outlives the field.
  const master = "Qx7-cedar-lantern-secret";
  const pin = "4817";
  const wrongPin = (status: SessionStatus): SessionResult => ({ status, error: "invalid_pin", attemptsLeft: 3 });
  type User = ReturnType<typeof userEvent.setup>;
  it.each<[string, ComponentType<SignedOutScreenProps>, SessionStatus, (user: User) => Promise<void>, string]>([
    [
      "sign-in, wrong password",
      SignInScreen,
      statusOf({}),
      async (user) => {
        await paste(user, strings.email, email);
        await paste(user, strings.master, master);
        expect(document.body.innerHTML).not.toContain(master);
        await user.click(screen.getByRole("button", { name: strings.signIn }));
      },
      master,
    ],
    [
      "sign-up, confirmation differs (both fields kept)",
      SignUpScreen,
      statusOf({}),
      async (user) => {
        await paste(user, strings.email, email);
        await paste(user, strings.master, master);
        await paste(user, strings.acct.confirmMaster, `${master}!`);
        expect(document.body.innerHTML).not.toContain(master);
        await user.click(screen.getByLabelText(strings.acct.terms));
        await user.click(screen.getByRole("button", { name: strings.acct.signUpSubmit }));
        expect(screen.getByRole("alert").textContent).toBe(strings.acct.mismatch);
        expect(screen.getByLabelText<HTMLInputElement>(strings.master).value).toBe(master);
      },
      master,
    ],
    [
      "unlock with the master password, wrong password",
      UnlockScreen,
      statusOf({ state: "locked", email }),
      async (user) => {
        await paste(user, strings.master, master);
        expect(document.body.innerHTML).not.toContain(master);
        await user.click(screen.getByRole("button", { name: strings.unlock }));
      },
      master,
    ],
    [
      "unlock with the PIN, wrong PIN",
      UnlockScreen,
      statusOf({ state: "locked", email, pin: true }),
      async (user) => {
        await user.type(screen.getByLabelText(strings.pinLabel), pin.slice(0, 3));
        expect(document.body.innerHTML).not.toContain(pin.slice(0, 3));
        await user.type(screen.getByLabelText(strings.pinLabel), pin.slice(3));
        await screen.findByText("Wrong PIN. Tries left: 3.");
      },
      pin,
    ],
    [
      "second step with the PIN, wrong PIN",
      TwoFactorScreen,
      statusOf({ state: "two-factor", email, methods: ["pin", "totp"] }),
      async (user) => {
        await user.type(screen.getByLabelText(strings.pinLabel), pin.slice(0, 3));
        expect(document.body.innerHTML).not.toContain(pin.slice(0, 3));
        await user.type(screen.getByLabelText(strings.pinLabel), pin.slice(3));
        await screen.findByText("Wrong PIN. Tries left: 3.");
      },
      pin,
    ],
  ])("%s", async (_, Screen, status, act, secret) => {
    const user = userEvent.setup();
    const { runner } = place(Screen, status, (current) =>
      current.state === "signed-out" ? { status: current, error: "invalid_credentials" } : wrongPin(current),
    );
    await act(user);
    await waitFor(() => {
      expect(runner.state().busy).toBe(false);
    });
    expect(document.body.innerHTML).not.toContain(secret);
    const hidden = [...document.querySelectorAll("input[type=password]")];
    expect(hidden.length).toBeGreaterThan(0);
    expect(hidden.map((input) => input.getAttribute("value") ?? "")).toEqual(hidden.map(() => ""));
  });
});
