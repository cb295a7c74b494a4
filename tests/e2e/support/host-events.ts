// The program's page as the host meets it: commands sent over the bridge and the events the host sends back.
import type { Session } from "./webdriver";

/** Records every host event the page receives, whatever receiver the page installs later. */
export async function recordHostEvents(session: Session): Promise<void> {
  await session.execute(`
    window.__seen = [];
    let inner = window.__nuvrelHostEvent;
    const outer = (name, payload) => {
      window.__seen.push([name, JSON.parse(payload)]);
      if (typeof inner === "function") inner(name, payload);
    };
    Object.defineProperty(window, "__nuvrelHostEvent", { get: () => outer, set: (f) => { inner = f; }, configurable: true });
    return true;`);
}

/** The host events recorded since recordHostEvents, as [name, payload]. */
export async function seenHostEvents(session: Session): Promise<[string, unknown][]> {
  return (await session.execute("return window.__seen;")) as [string, unknown][];
}

/** Sends one command over the bridge as the page does; its answer, or { thrown } when the bridge rejects it. */
export async function hostCommand(
  session: Session,
  name: string,
  args: Record<string, unknown> = {},
): Promise<unknown> {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.webkit.messageHandlers.nuvrel.postMessage(JSON.stringify({ kind: "command", name: ${JSON.stringify(name)}, args: ${JSON.stringify(args)} }))
       .then((t) => done(JSON.parse(t)), (e) => done({ thrown: String(e) }));`,
  );
}
