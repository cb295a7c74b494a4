// `createVaultSession`: the session object over its core and flows.
import * as auth from "./auth";
import { confirmPassword } from "./confirm";
import { SessionCore, type SessionSteps } from "./core";
import * as items from "./items";
import { listItems } from "./list-items";
import { vaultHealth } from "./health";
import { failed } from "./outcome";
import * as sections from "./sections";
import { offlineCopySteps } from "./offline";
import * as quick from "./quick-unlock";
import { sharedCollectionSteps, sharedVaults } from "./shared";
import { runSync } from "./sync";
import type { ItemWriteResult, VaultDeps, VaultSession } from "./types";

const unexpected: ItemWriteResult = Object.freeze({ ok: false, error: "error" });

/** The shared collections and the offline copy, joined where the flows call for them. */
export const defaultSteps: SessionSteps = Object.freeze({ shared: sharedCollectionSteps, offline: offlineCopySteps });

/**
 * Builds the session and starts reading the stored session at once. `steps` may leave out the
 * shared collections or the offline copy (the session then works on the own vault alone).
 */
export function createVaultSession(deps: VaultDeps, steps: SessionSteps = defaultSteps): VaultSession {
  const core = new SessionCore(deps, steps, auth.restore);

  // Unguarded operations still never throw to a screen.
  const write = (run: () => Promise<ItemWriteResult>): Promise<ItemWriteResult> => run().catch(() => unexpected);

  return {
    ready: () => core.ready,
    status: () => core.computeStatus(),
    signIn: (request) => core.guarded(() => auth.signIn(core, request)),
    secondFactor: (request) => core.guarded(() => auth.secondFactor(core, request)),
    sendLoginEmailCode: () => core.guarded(() => auth.sendLoginEmailCode(core)),
    unlock: (password) => core.guarded(() => auth.unlock(core, password)),
    lock: () => {
      core.apply({ kind: "lock" });
      return core.computeStatus();
    },
    signOut: async () => {
      await auth.signOut(core).catch(() => undefined);
      return core.computeStatus();
    },
    touch: () => {
      core.apply({ kind: "touch" });
      return core.computeStatus();
    },
    idleCheck: (now) => {
      core.apply({ kind: "idle", now });
      return core.computeStatus();
    },
    signUp: (body) => core.guarded(() => auth.signUp(core, body)),
    account: (path, request) =>
      auth.account(core, path, request).catch(() => ({ ok: false as const, status: 0, code: "error" })),

    setupPin: (password, pin) => core.guarded(() => quick.setupPin(core, password, pin)),
    unlockWithPin: (pin) => core.guarded(() => quick.unlockWithPin(core, pin)),
    disablePin: () => core.guarded(() => quick.disablePin(core)),
    setupHello: (password) => core.guarded(() => quick.setupHello(core, password)),
    unlockWithHello: () => core.guarded(() => quick.unlockWithHello(core)),
    disableHello: () => core.guarded(() => quick.disableHello(core)),

    confirmPassword: (password) => core.guarded(() => confirmPassword(core, password)),

    sharedVaults: () => sharedVaults(core),
    items: (first) => listItems(core, first).catch(() => []),
    item: (id) => items.item(core, id).catch(() => null),
    health: () => vaultHealth(core).catch(() => null),
    saveItem: (id, payload, baseVersion, target) => write(() => items.saveItem(core, id, payload, baseVersion, target)),
    deleteItem: (id, baseVersion) => write(() => items.deleteItem(core, id, baseVersion)),
    batch: (work) => core.batch(work),
    sections: () => sections.sections(core).catch(() => []),
    editSections: (edit) =>
      sections.editSections(core, edit).catch(() => ({ ok: false as const, error: "error" as const })),
    sync: async (force = false, ownChanged) => {
      await core.ready;
      return core.result(await runSync(core, force, ownChanged).catch(() => failed("error")));
    },
    autoSaveSettings: () => core.autoSave,
    loadAutoSave: () => sections.loadAutoSave(core),
    setAutoSave: (change) => core.guarded(() => sections.setAutoSave(core, change)),
  };
}
