// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { ItemSummary } from "../../../session";
import { scriptedSession, statusOf } from "../../../test-support/scripted-session";
import { useVaultData } from "./vault-data";

afterEach(cleanup);

const row = (name: string) => ({ id: name, name }) as unknown as ItemSummary;

describe("vault data", () => {
  it("keeps the newer list when two reloads overlap and the older one finishes last", async () => {
    const session = scriptedSession({ status: statusOf({ state: "unlocked", email: "sara@example.com" }) });
    const pending: ((items: ItemSummary[]) => void)[] = [];
    session.items = () => new Promise((resolve) => pending.push(resolve));
    const { result } = renderHook(() =>
      useVaultData({ session, showStatus: () => undefined, setSharedVaultCount: () => undefined }),
    );
    // The load on mount, then a reload after a change.
    let newer: Promise<void> = Promise.resolve();
    act(() => {
      newer = result.current.reload();
    });
    await waitFor(() => {
      expect(pending).toHaveLength(2);
    });
    const [older, latest] = pending;
    await act(async () => {
      latest?.([row("After the change")]);
      await newer;
    });
    expect(result.current.data.items?.map((item) => item.name)).toEqual(["After the change"]);
    await act(async () => {
      older?.([row("Before the change")]);
      await new Promise((done) => setTimeout(done, 0));
    });
    expect(result.current.data.items?.map((item) => item.name)).toEqual(["After the change"]);
  });
});
