// Whether this computer has a platform authenticator, as the host reports it: the one answer that both the
// unlock screen's button and the Settings card follow. Null until the host has answered; no host, a refusal
// or a failure count as none.
import { useEffect, useState } from "react";
import type { Host } from "../../session";

export function useHelloAvailable(host: Pick<Host, "helloAvailable"> | null): boolean | null {
  const [available, setAvailable] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    const ask =
      host === null
        ? Promise.resolve(false)
        : host.helloAvailable().then(
            (answer) => answer.ok && answer.value,
            () => false,
          );
    void ask.then((answer) => {
      if (live) setAvailable(answer);
    });
    return () => {
      live = false;
    };
  }, [host]);
  return available;
}
