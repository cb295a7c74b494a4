// Item writes go through the shell's runner: it holds the busy flag and passes on a changed status.
// The editor shows its own error line, so only a session that ended reaches the shell's line.
import type { ItemWriteResult, SessionResult, VaultSession } from "../../../session";
import type { RunAction } from "../../shell/runner";

export type WriteOutcome =
  ItemWriteResult | { readonly ok: false; readonly error: "error"; readonly theirs?: undefined };

export async function writeThroughRunner(
  run: RunAction,
  session: VaultSession,
  write: () => Promise<ItemWriteResult>,
): Promise<WriteOutcome> {
  const result = await run(async (): Promise<SessionResult & { readonly answer: ItemWriteResult }> => {
    const answer = await write();
    const status = session.status();
    return !answer.ok && answer.error === "signed_out" ? { status, error: "signed_out", answer } : { status, answer };
  });
  return result === null ? { ok: false, error: "error" } : result.answer;
}
