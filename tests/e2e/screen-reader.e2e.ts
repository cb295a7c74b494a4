// What a screen reader hears from the real program: its accessibility tree read over the accessibility bus
// (pyatspi, as Orca reads it) while a user signs in, opens an item and visits Settings, first in Arabic and
// then in English. Every control has a name of its own among its neighbours, item values are read out
// labelled by their field, the password field says it is one, and the focus lands where each screen says.
import { execFile } from "node:child_process";
import { resolve } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { stringsFor, type Strings } from "../../frontend/ui/text";
import { childProcesses, requireDisplay } from "./support/program";
import { waitFor } from "./support/wait";
import { login, openProgramWith } from "./support/fresh-account";
import type { ProgramPage } from "./support/program-page";
import type { ProgramRun } from "./support/program-run";
import type { Session } from "./support/webdriver";

const run = promisify(execFile);
const walker = resolve(import.meta.dirname, "support", "atspi_tree.py");

interface Node {
  readonly parent: number | null;
  readonly role: string;
  readonly name: string;
  readonly description: string;
  readonly states: readonly string[];
  readonly text: string | null;
}

interface Tree {
  readonly nodes: readonly Node[];
  readonly focused: number | null;
}

const interactiveRoles = new Set([
  "push button",
  "toggle button",
  "check box",
  "radio button",
  "link",
  "entry",
  "password text",
  "combo box",
  "page tab",
  "switch",
  "menu item",
  "spin button",
  "slider",
]);

const arabicLetters = /[\u0621-\u064a]/;

/** The page's tree as the accessibility bus has it now; undefined while the page is not in it yet. */
async function readTree(pid: number): Promise<Tree | undefined> {
  const pids = [pid, ...childProcesses(pid)].map(String);
  const answer = await run("/usr/bin/python3", [walker, ...pids], { encoding: "utf8", maxBuffer: 64 << 20 }).catch(
    () => undefined,
  );
  return answer === undefined ? undefined : (JSON.parse(answer.stdout) as Tree);
}

/** The interactive nodes a person can reach, each with what is wrong with its name; empty when nothing is. */
function namingProblems(tree: Tree): string[] {
  const problems: string[] = [];
  const named = new Map<string, number>();
  tree.nodes.forEach((node, index) => {
    if (!interactiveRoles.has(node.role) || !node.states.includes("showing")) return;
    if (node.name.trim() === "") problems.push(`${node.role} #${String(index)} has no name`);
    const key = `${String(node.parent)}\u0000${node.role}\u0000${node.name}`;
    const seen = named.get(key);
    if (seen !== undefined) problems.push(`${node.role} "${node.name}" twice under the same parent`);
    named.set(key, index);
  });
  return problems;
}

const focusedNode = (tree: Tree): Node | undefined => (tree.focused === null ? undefined : tree.nodes[tree.focused]);

/** Nodes whose name or own text reads exactly `text`. */
const reading = (tree: Tree, text: string): Node[] =>
  tree.nodes.filter((node) => node.name === text || node.text === text);

describe("the real program through a screen reader", () => {
  const email = `screen-reader-${String(Date.now())}@example.test`;
  const password = "amber meadow 61 softly drifting";
  const itemPassword = `Pw-${String(Date.now() % 100_000)}-secret`;
  const item = { name: "Webmail", username: "tester@example.com", url: "https://mail.example.com" };
  let program: ProgramRun | undefined;
  let page: Session;
  let ui: ProgramPage;
  let pid: number;

  /** Waits until the tree satisfies `check`, and answers that tree. */
  const treeWhere = (what: string, check: (tree: Tree) => boolean): Promise<Tree> =>
    waitFor(
      what,
      async () => {
        const tree = await readTree(pid);
        return tree !== undefined && check(tree) ? tree : undefined;
      },
      30_000,
    );

  /** Waits until the focus is on a node with that role and name. */
  const focusOn = (role: string, name: string): Promise<Tree> =>
    treeWhere(`the focus on ${role} "${name}"`, (tree) => {
      const node = focusedNode(tree);
      return node?.role === role && node.name === name;
    });

  /** The whole screen, once it shows `name`: every control named, and no two alike side by side. */
  const screenNamed = async (name: string, language: "ar" | "en"): Promise<Tree> => {
    const tree = await treeWhere(`a node reading "${name}"`, (current) => reading(current, name).length > 0);
    expect(namingProblems(tree)).toEqual([]);
    const buttons = tree.nodes.filter((node) => node.role === "push button" && node.name !== "");
    // Names in the screen's language: Arabic ones carry Arabic letters, English ones none.
    expect(buttons.some((node) => arabicLetters.test(node.name))).toBe(language === "ar");
    return tree;
  };

  beforeAll(async () => {
    requireDisplay();
    if (process.env.NUVREL_ACCESSIBILITY_BUS !== "1") {
      throw new Error("no accessibility bus: run inside scripts/with-desktop with NUVREL_ACCESSIBILITY_BUS=1");
    }
    // The private desktop keeps programs off the accessibility bus; this one joins it.
    program = await openProgramWith({ email, password }, [login({ ...item, password: itemPassword })], {
      NO_AT_BRIDGE: "0",
      GTK_A11Y: "atspi",
    });
    ({ page, ui } = program);
    pid = await program.driver.programPid();
  }, 300_000);

  afterAll(async () => {
    await program?.close();
  });

  const walk = async (s: Strings, language: "ar" | "en") => {
    // The vault: its heading holds the focus, every control is named.
    const vault = await screenNamed(s.vaultTitle, language);
    const named = (role: string) => vault.nodes.filter((node) => node.role === role).map((node) => node.name);
    expect(named("page tab list")).toEqual([s.kindsLabel]);
    expect(named("page tab list")).not.toContain(s.sectionsLabel);
    expect(named("entry")).toContain(s.searchLabel);

    // The item panel: every value read out, each labelled by its field; the password only while shown.
    await ui.press(item.name);
    const panel = await screenNamed(item.username, language);
    expect(panel.nodes.find((node) => node.role === "dialog")?.states).toContain("modal");
    for (const [field, value] of [
      [s.fields.username, item.username],
      [s.fields.url, item.url],
    ] as const) {
      expect(reading(panel, value).map((node) => node.name)).toContain(field);
    }
    expect(reading(panel, itemPassword)).toEqual([]);
    await ui.press(`${s.show} ${s.fields.password}`);
    const shown = await treeWhere("the revealed password", (tree) => reading(tree, itemPassword).length > 0);
    expect(reading(shown, itemPassword).map((node) => node.name)).toContain(s.fields.password);
    await ui.press(`${s.hide} ${s.fields.password}`);
    await treeWhere("the password hidden again", (tree) => reading(tree, itemPassword).length === 0);

    // Escape gives the focus back to the row the item was opened from.
    await page.keys("\uE00C");
    await focusOn("push button", item.name);

    // Settings: the switches and the date formats read their own names.
    await ui.press(s.tabs.settings);
    const settings = await screenNamed(s.settingsTitle, language);
    expect(
      reading(settings, s.autoSaveLogins).some((node) => node.role.includes("button") || node.role === "switch"),
    ).toBe(true);
    await ui.press(s.tabs.vault);
  };

  it("reads sign-in, vault, item and Settings in Arabic, then in English, with the focus where each screen puts it", async () => {
    const ar = stringsFor("ar", "linux");
    const en = stringsFor("en", "linux");

    await focusOn("heading", ar.signInTitle);
    const signIn = await screenNamed(ar.signInTitle, "ar");
    expect(signIn.nodes.filter((node) => node.role === "password text").map((node) => node.name)).toEqual([ar.master]);

    await ui.type(ar.email, email);
    await ui.type(ar.master, password);
    await ui.press(ar.signIn);
    await focusOn("heading", ar.onboarding.desktop[0].title);
    for (let page = 1; page < ar.onboarding.desktop.length; page += 1) await ui.press(ar.onboarding.next);
    await ui.press(ar.onboarding.start);
    await focusOn("heading", ar.vaultTitle);
    await walk(ar, "ar");

    await ui.press(ar.languageToggle);
    await treeWhere("the English vault", (tree) => reading(tree, en.vaultTitle).length > 0);
    await walk(en, "en");

    await ui.press(en.signOut);
    await focusOn("heading", en.signInTitle);
    await screenNamed(en.signInTitle, "en");
  }, 600_000);
});
