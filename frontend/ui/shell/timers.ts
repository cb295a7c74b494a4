// The shell's clocks: the idle poll and the update checks.
import type { SessionStatus } from "../../session";

export const idlePollMs = 15_000;
export const firstUpdateCheckMs = 10_000;
export const updateCheckEveryMs = 6 * 60 * 60 * 1000;

const activityEvents = ["pointerdown", "keydown", "wheel", "focus"] as const;

export interface IdleSession {
  status(): SessionStatus;
  touch(): SessionStatus;
  idleCheck(now: number): SessionStatus;
}

/**
 * Every user action touches the session, and a touch that locked (its deadline had passed) is
 * shown at once; every 15 s the idle check's status is shown.
 */
export function startIdleTracking(
  target: Pick<Window, "addEventListener" | "removeEventListener">,
  session: IdleSession,
  showStatus: (status: SessionStatus) => void,
  now: () => number = Date.now,
): () => void {
  const touch = () => {
    const before = session.status().state;
    const after = session.touch();
    if (after.state !== before) showStatus(after);
  };
  // Capture, so that focus (which does not bubble) and events stopped by a control still count.
  for (const name of activityEvents) target.addEventListener(name, touch, { capture: true });
  const poll = setInterval(() => {
    showStatus(session.idleCheck(now()));
  }, idlePollMs);
  return () => {
    clearInterval(poll);
    for (const name of activityEvents) target.removeEventListener(name, touch, { capture: true });
  };
}

export interface UpdateOffer {
  readonly version: string;
  readonly notes: string | null;
}

/** Reads the host's answer to `update_check`: a record with a version, or nothing. */
export function readUpdateOffer(answer: unknown): UpdateOffer | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { version, notes } = answer as { version?: unknown; notes?: unknown };
  if (typeof version !== "string" || version === "") return null;
  return { version, notes: typeof notes === "string" ? notes : null };
}

/** 10 s after the start and every 6 h after that, asks for an update; failures are silent. */
export function startUpdateChecks(check: () => Promise<unknown>, onOffer: (offer: UpdateOffer) => void): () => void {
  let stopped = false;
  const once = () => {
    check().then(
      (answer) => {
        const offer = readUpdateOffer(answer);
        if (!stopped && offer !== null) onOffer(offer);
      },
      () => undefined,
    );
  };
  let every: ReturnType<typeof setInterval> | undefined;
  const first = setTimeout(() => {
    once();
    every = setInterval(once, updateCheckEveryMs);
  }, firstUpdateCheckMs);
  return () => {
    stopped = true;
    clearTimeout(first);
    if (every !== undefined) clearInterval(every);
  };
}
