// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ItemSummary } from "../../../session";
import { scriptedSession, statusOf } from "../../../test-support/scripted-session";
import { refreshIntervalMs, useVaultData } from "./vault-data";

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

  it("shows the items a sync changed before the sync ends, and keeps the list when the end changes nothing", async () => {
    // The list's refresh timer is held and ticked by hand; other timers run as they are.
    const ticks: (() => void)[] = [];
    const realSetInterval = globalThis.setInterval;
    const interval = vi.spyOn(globalThis, "setInterval").mockImplementation(((handler: () => void, ms?: number) => {
      if (ms !== refreshIntervalMs) return realSetInterval(handler, ms);
      ticks.push(handler);
      return realSetInterval(() => undefined, 3_600_000);
    }) as typeof setInterval);
    try {
      const session = scriptedSession({ status: statusOf({ state: "unlocked", email: "sara@example.com" }) });
      const before = row("Before");
      let listed = [before];
      session.items = () => Promise.resolve(listed);
      let endSync: () => void = () => undefined;
      session.sync = (_force, ownChanged) => {
        listed = [before, row("Changed elsewhere")];
        ownChanged?.();
        return new Promise((resolve) => {
          endSync = () => {
            resolve({ status: session.status() });
          };
        });
      };
      // Stable, as the shell's are: new ones would start the loads again at every render.
      const ignore = () => undefined;
      const { result } = renderHook(() => useVaultData({ session, showStatus: ignore, setSharedVaultCount: ignore }));
      await waitFor(() => {
        expect(result.current.data.items).toHaveLength(1);
      });
      act(() => {
        for (const tick of ticks) tick();
      });
      await waitFor(() => {
        expect(result.current.data.items?.map((item) => item.name)).toEqual(["Before", "Changed elsewhere"]);
      });
      const shown = result.current.data.items;
      // The same rows again once the run ends: the list keeps its array, so nothing is sorted again.
      listed = [...listed];
      await act(async () => {
        endSync();
        await new Promise((done) => setTimeout(done, 0));
      });
      expect(result.current.data.items).toBe(shown);
    } finally {
      interval.mockRestore();
    }
  });
});
