import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SessionResult, SessionStatus } from "../../session";
import { chooseScreen, tabsFor } from "./choice";
import { isDark, resolveLanguage } from "./display";
import { formatDate } from "./dates";
import { createActionRunner } from "./runner";
import { statusOf } from "../../test-support/scripted-session";
import {
  firstUpdateCheckMs,
  idlePollMs,
  readUpdateOffer,
  startIdleTracking,
  startUpdateChecks,
  updateCheckEveryMs,
} from "./timers";

const deviceId = "0f8c2a9e-1b2c-4d3e-8f90-123456789abc";

function memory() {
  const values = new Map<string, string>();
  return { values, getItem: (k: string) => values.get(k) ?? null, setItem: (k: string, v: string) => values.set(k, v) };
}

describe("action runner", () => {
  it("runs an action: busy while it runs, shows its status, keeps the device id and the success text", async () => {
    const storage = memory();
    const shown: SessionStatus[] = [];
    const runner = createActionRunner({ ready: () => true, showStatus: (s) => shown.push(s), storage });
    runner.state(); // idle before
    let finish: (result: SessionResult) => void = () => undefined;
    const pending = runner.run(() => new Promise<SessionResult>((done) => (finish = done)), "PIN turned on.");
    expect(runner.state()).toEqual({ busy: true, error: null, success: null });
    const status = statusOf({ state: "unlocked", deviceId });
    finish({ status });
    await expect(pending).resolves.toEqual({ status });
    expect(runner.state()).toEqual({ busy: false, error: null, success: "PIN turned on." });
    expect(shown).toEqual([status]);
    expect(storage.values.get("nuvrel.deviceId")).toBe(deviceId);
  });

  it.each([
    ["invalid_pin", "invalid_pin"],
    ["forbidden", "error"],
    ["conflict", "error"],
  ])("keeps the error code %s as %s, clears the earlier success and hands back attemptsLeft", async (code, shown) => {
    const runner = createActionRunner({ ready: () => true, showStatus: () => undefined, storage: null });
    await runner.run(() => Promise.resolve({ status: statusOf({}) }), "done");
    const failing = { status: statusOf({}), error: code as "busy", attemptsLeft: 2 };
    const result = await runner.run(() => Promise.resolve(failing), "never shown");
    expect(result?.attemptsLeft).toBe(2);
    expect(runner.state()).toEqual({ busy: false, error: shown, success: null });
  });

  it("refuses to start before the session exists, and shows a thrown action as error", async () => {
    const action = vi.fn(() => Promise.resolve({ status: statusOf({}) }));
    let ready = false;
    const runner = createActionRunner({ ready: () => ready, showStatus: () => undefined, storage: null });
    await expect(runner.run(action)).resolves.toBeNull();
    expect(action).not.toHaveBeenCalled();
    ready = true;
    await runner.run(() => Promise.reject(new Error("boom")));
    expect(runner.state()).toEqual({ busy: false, error: "error", success: null });
  });

  it("does not keep a device id that is not a UUID or comes with a signed-out status", async () => {
    const storage = memory();
    const runner = createActionRunner({ ready: () => true, showStatus: () => undefined, storage });
    await runner.run(() => Promise.resolve({ status: statusOf({ state: "locked", deviceId: "not-a-uuid" }) }));
    await runner.run(() => Promise.resolve({ status: statusOf({ state: "signed-out", deviceId }) }));
    expect(storage.values.size).toBe(0);
  });
});

describe("choice of screen", () => {
  it.each([
    [null, false, false, "loading"],
    [statusOf({ state: "unlocked" }), false, false, "guide"],
    [statusOf({ state: "unlocked" }), true, true, "app"],
    [statusOf({ state: "signed-out" }), true, false, "sign-in"],
    [statusOf({ state: "signed-out" }), false, true, "sign-up"],
    [statusOf({ state: "two-factor" }), false, true, "two-factor"],
    [statusOf({ state: "locked" }), false, true, "unlock"],
  ] as const)("%j onboarded=%s signingUp=%s → %s", (status, onboarded, signingUp, screen) => {
    expect(chooseScreen(status, onboarded, signingUp)).toBe(screen);
  });

  it("offers Teams only while a shared vault exists", () => {
    expect(tabsFor(0)).toEqual(["vault", "generator", "settings"]);
    expect(tabsFor(2)).toEqual(["vault", "generator", "teams", "settings"]);
  });
});

describe("display settings", () => {
  it.each([
    ["auto", "ar-IQ", "ar"],
    ["auto", "AR", "ar"],
    ["auto", "fr-FR", "en"],
    ["auto", "en-US", "en"],
    ["auto", "", "en"],
    ["en", "ar-IQ", "en"],
    ["ar", "en-US", "ar"],
  ] as const)("language %s with system %s shows %s", (setting, tag, shown) => {
    expect(resolveLanguage(setting, tag)).toBe(shown);
  });

  it("follows the system only for the system theme", () => {
    expect([isDark("system", true), isDark("system", false)]).toEqual([true, false]);
    expect([isDark("dark", false), isDark("light", true)]).toEqual([true, false]);
  });

  it("shows dates in Baghdad time with Latin digits, and nothing for a bad value", () => {
    expect(formatDate("2026-03-01T22:30:00Z", "en", "short")).toBe("2 Mar 2026");
    expect(formatDate("2026-03-01T22:30:00Z", "ar", "long")).toMatch(/^2 .+ 2026$/);
    expect(formatDate("2026-03-01T22:30:00Z", "ar", "long")).not.toMatch(/[\u0660-\u0669]/);
    expect(formatDate("not a date", "en", "short")).toBe("");
    expect(formatDate(null, "en", "short")).toBe("");
  });
});

describe("timers", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("touches on activity and shows the idle check every 15 s until stopped", () => {
    const target = new EventTarget();
    const locked = statusOf({ state: "locked" });
    const session = {
      status: () => locked,
      touch: vi.fn(() => locked),
      idleCheck: vi.fn((now: number) => (now > 0 ? locked : locked)),
    };
    const shown: SessionStatus[] = [];
    const stop = startIdleTracking(
      target,
      session,
      (s) => shown.push(s),
      () => 1234,
    );
    for (const name of ["pointerdown", "keydown", "wheel", "focus"]) target.dispatchEvent(new Event(name));
    expect(session.touch).toHaveBeenCalledTimes(4);
    vi.advanceTimersByTime(idlePollMs - 1);
    expect(session.idleCheck).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(session.idleCheck).toHaveBeenCalledWith(1234);
    expect(shown).toEqual([locked]);
    stop();
    target.dispatchEvent(new Event("keydown"));
    vi.advanceTimersByTime(idlePollMs * 4);
    expect(session.touch).toHaveBeenCalledTimes(4);
    expect(session.idleCheck).toHaveBeenCalledTimes(1);
  });

  it("shows a touch that locked at once, and stays quiet while a touch changes nothing", () => {
    const target = new EventTarget();
    let current = statusOf({ state: "unlocked" });
    const session = {
      status: () => current,
      touch: () => current,
      idleCheck: () => current,
    };
    const shown: SessionStatus[] = [];
    const stop = startIdleTracking(target, session, (s) => shown.push(s));
    target.dispatchEvent(new Event("pointerdown"));
    expect(shown).toEqual([]);
    // The deadline passed while the window was hidden: the touch of its focus locks.
    const locked = statusOf({ state: "locked" });
    session.touch = () => (current = locked);
    target.dispatchEvent(new Event("focus"));
    expect(shown).toEqual([locked]);
    target.dispatchEvent(new Event("keydown"));
    expect(shown).toEqual([locked]);
    stop();
  });

  it("checks for updates 10 s after the start and every 6 h, ignoring failures and empty answers", async () => {
    // Made on demand: a rejection created up front would be reported as unhandled before the check reads it.
    const answers: (() => Promise<unknown>)[] = [
      () => Promise.resolve(null),
      () => Promise.reject(new Error("offline")),
      () => Promise.resolve({ version: "0.11.0", notes: "x" }),
    ];
    const check = vi.fn(() => answers.shift()?.() ?? Promise.resolve(undefined));
    const offers: unknown[] = [];
    const stop = startUpdateChecks(check, (offer) => offers.push(offer));
    await vi.advanceTimersByTimeAsync(firstUpdateCheckMs - 1);
    expect(check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(updateCheckEveryMs * 2);
    expect(check).toHaveBeenCalledTimes(3);
    expect(offers).toEqual([{ version: "0.11.0", notes: "x" }]);
    stop();
    await vi.advanceTimersByTimeAsync(updateCheckEveryMs * 2);
    expect(check).toHaveBeenCalledTimes(3);
  });

  it.each([
    [null, null],
    [{}, null],
    [{ version: "" }, null],
    [{ version: "1.0.0" }, { version: "1.0.0", notes: null }],
  ])("reads the update answer %j", (answer, offer) => {
    expect(readUpdateOffer(answer)).toEqual(offer);
  });
});
