// The shell: start-up, display settings, the choice of screen and everything that runs beside the screens.
import { DirectionProvider } from "@radix-ui/react-direction";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import {
  localSettings,
  lockOnHostEvent,
  type FontSize,
  type Host,
  type KeyValueStorage,
  type Language,
  type SessionStatus,
  type Theme,
  type VaultSession,
} from "../../session";
import {
  forgetVaultView,
  GeneratorTab,
  SettingsTab,
  SignInScreen,
  SignUpScreen,
  TeamsTab,
  TwoFactorScreen,
  UnlockScreen,
  VaultTab,
} from "../screens";
import type { DisplaySettings, ScreenProps, SidePanelContent } from "../screens/types";
import { stringsFor, type Platform } from "../text";
import { chooseScreen, tabsFor, type Tab } from "./choice";
import { applyDark, applyFontSize, applyLanguage, followSystemScheme, isDark, resolveLanguage } from "./display";
import { Guide } from "./Guide";
import { AppLayout } from "./AppLayout";
import { LoadingScreen } from "./parts";
import { createActionRunner } from "./runner";
import { SidePanel } from "./SidePanel";
import { SignedOutLayout } from "./SignedOutLayout";
import { startIdleTracking, startUpdateChecks, type UpdateOffer } from "./timers";

export interface ShellDeps {
  readonly createSession: () => VaultSession;
  readonly host: Host | null;
  readonly storage: KeyValueStorage | null;
  readonly systemLanguage: () => string;
  readonly colorScheme: MediaQueryList | null;
  readonly eventTarget: Pick<Window, "addEventListener" | "removeEventListener">;
  readonly now: () => number;
  readonly platform?: Platform;
  /** Where the shell starts besides the session's status; the catalogue uses it to show inner states. */
  readonly initial?: {
    readonly tab?: Tab;
    readonly panel?: SidePanelContent;
    readonly signingUp?: boolean;
    readonly update?: UpdateOffer;
    readonly sharedVaults?: number;
    /** A runner state to start from: an error code (unknown ones read as "error"), busy, a success text. */
    readonly error?: string;
    readonly busy?: boolean;
    readonly success?: string;
    readonly guidePage?: number;
  };
}

const root = () => document.documentElement;

// One session per page start, however often React runs the start-up effect.
const sessions = new WeakMap<ShellDeps, VaultSession>();
function sessionFor(deps: ShellDeps): VaultSession {
  let session = sessions.get(deps);
  if (session === undefined) {
    session = deps.createSession();
    sessions.set(deps, session);
  }
  return session;
}

export function Shell({ deps }: { readonly deps: ShellDeps }) {
  const settings = useMemo(() => localSettings(deps.storage), [deps.storage]);
  const [language, setLanguageState] = useState<Language>(() => settings.language());
  const [theme, setThemeState] = useState<Theme>(() => settings.theme());
  const [fontSize, setFontSizeState] = useState<FontSize>(() => settings.fontSize());
  const [systemDark, setSystemDark] = useState(() => deps.colorScheme?.matches ?? false);
  const [session, setSession] = useState<VaultSession | null>(null);
  const [status, setStatus] = useState<SessionStatus | null>(null);
  const [onboarded, setOnboarded] = useState(() => settings.onboarded());
  const [signingUp, setSigningUp] = useState(deps.initial?.signingUp ?? false);
  const [tab, setTab] = useState<Tab>(deps.initial?.tab ?? "vault");
  const [panel, setPanel] = useState<SidePanelContent | null>(deps.initial?.panel ?? null);
  const [update, setUpdate] = useState<UpdateOffer | null>(deps.initial?.update ?? null);
  const [sharedVaultCount, setSharedVaultCount] = useState(deps.initial?.sharedVaults ?? 0);

  const shownLanguage = resolveLanguage(language, deps.systemLanguage());
  const dark = isDark(theme, systemDark);
  const strings = stringsFor(shownLanguage, deps.platform);

  const runner = useMemo(
    () =>
      createActionRunner({
        ready: () => sessions.has(deps),
        showStatus: setStatus,
        storage: deps.storage,
        initial: deps.initial,
      }),
    [deps],
  );
  const runnerState = useSyncExternalStore(runner.subscribe, runner.state);

  // Language and theme reach the document before the screen that uses them paints.
  useLayoutEffect(() => {
    applyLanguage(root(), shownLanguage);
  }, [shownLanguage]);
  useLayoutEffect(() => {
    applyDark(root(), dark);
  }, [dark]);
  useLayoutEffect(() => {
    applyFontSize(root(), fontSize);
  }, [fontSize]);
  useEffect(
    () => (theme === "system" ? followSystemScheme(deps.colorScheme, setSystemDark) : undefined),
    [theme, deps.colorScheme],
  );

  // Start-up: one session for the life of the page, however often effects run.
  useEffect(() => {
    let live = true;
    const current = sessionFor(deps);
    current.ready().then(
      () => {
        if (!live) return;
        setSession(current);
        setStatus(current.status());
      },
      () => {
        if (!live) return;
        setSession(current);
        setStatus(current.status());
      },
    );
    return () => {
      live = false;
    };
  }, [deps]);

  // The host's lock event and idle tracking, once the session exists.
  useEffect(() => {
    if (session === null) return;
    const stopIdle = startIdleTracking(deps.eventTarget, session, setStatus, deps.now);
    const unsubscribe =
      deps.host === null
        ? null
        : lockOnHostEvent(deps.host, {
            lock: () => {
              setStatus(session.lock());
            },
          });
    return () => {
      stopIdle();
      unsubscribe?.();
    };
  }, [session, deps]);

  // Tray labels in the shown language, at start and on every change.
  useEffect(() => {
    if (session === null || deps.host === null) return;
    // A refusal leaves the previous labels; nothing to show for it.
    void deps.host.trayLabels({ open: strings.trayOpen, lock: strings.lockNow, quit: strings.trayQuit });
  }, [session, deps.host, strings]);

  const screen = chooseScreen(status, onboarded, signingUp);

  // Update checks while the app layout stands; every unlock starts them again.
  useEffect(() => {
    if (screen !== "app" || deps.host === null) return;
    const host = deps.host;
    return startUpdateChecks(async () => {
      const answer = await host.updateCheck();
      return answer.ok ? answer.value : null;
    }, setUpdate);
  }, [screen, deps.host]);

  // Leaving the app layout (any lock or sign-out, from any tab) drops its view state and any update
  // offer: the next unlock starts on a fresh vault tab, and an offer comes back only from a new check.
  const previousScreen = useRef(screen);
  useEffect(() => {
    const left = previousScreen.current === "app" && screen !== "app";
    previousScreen.current = screen;
    if (!left) return;
    setPanel(null);
    setTab("vault");
    setUpdate(null);
    if (session !== null) forgetVaultView(session);
  }, [screen, session]);

  const tabs = tabsFor(sharedVaultCount);
  const shownTab = tabs.includes(tab) ? tab : "vault";

  // A line belongs to the screen that raised it: a change of screen or tab clears it, unless the change
  // is the outcome of the action that wrote the line (a forced sign-out shows its reason on the sign-in screen).
  const place = screen === "app" ? `app:${shownTab}` : screen;
  const linesAt = useRef({ place, lines: runnerState });
  useEffect(() => {
    const before = linesAt.current;
    const moved = before.place !== place && before.place !== "loading";
    if (moved && before.lines === runnerState) runner.clear();
    linesAt.current = { place, lines: runner.state() };
  }, [place, runnerState, runner]);

  // Screens keep effects on these; a new object or function per render would re-run them on every render.
  const display = useMemo<DisplaySettings>(
    () => ({
      language,
      shownLanguage,
      theme,
      dark,
      fontSize,
      setLanguage(value) {
        settings.setLanguage(value);
        setLanguageState(value);
      },
      setTheme(value) {
        settings.setTheme(value);
        setThemeState(value);
      },
      setFontSize(value) {
        settings.setFontSize(value);
        setFontSizeState(value);
      },
    }),
    [settings, language, shownLanguage, theme, dark, fontSize],
  );

  const closePanel = useCallback(() => {
    setPanel(null);
  }, []);

  const showTab = useCallback((next: Tab) => {
    setPanel(null);
    setTab(next);
  }, []);

  let body;
  if (session === null || status === null || screen === "loading") {
    body = <LoadingScreen strings={strings} />;
  } else {
    const props: ScreenProps = {
      session,
      status,
      strings,
      display,
      run: runner.run,
      runner: runnerState,
      showStatus: setStatus,
      host: deps.host,
    };
    if (screen === "guide") {
      body = (
        <Guide
          strings={strings}
          rtl={shownLanguage === "ar"}
          initialPage={deps.initial?.guidePage ?? 0}
          onDone={() => {
            settings.setOnboarded();
            setOnboarded(true);
          }}
        />
      );
    } else if (screen === "app") {
      const tabProps = {
        ...props,
        showTab,
        setSharedVaultCount,
        update,
      };
      const Content = { vault: VaultTab, generator: GeneratorTab, teams: TeamsTab, settings: SettingsTab }[shownTab];
      body = (
        <>
          <AppLayout
            strings={strings}
            display={display}
            runner={runnerState}
            email={status.email}
            offline={status.offline === true}
            update={update}
            tabs={tabs}
            tab={shownTab}
            onTab={showTab}
            onLock={() => {
              setStatus(session.lock());
            }}
            onSignOut={() => {
              void runner.run(async () => ({ status: await session.signOut() }));
            }}
          >
            <Content {...tabProps} />
          </AppLayout>
          <SidePanel strings={strings} content={panel} onClose={closePanel} />
        </>
      );
    } else {
      const formProps = { ...props, setSigningUp };
      const Form = {
        "sign-in": SignInScreen,
        "sign-up": SignUpScreen,
        "two-factor": TwoFactorScreen,
        unlock: UnlockScreen,
      }[screen];
      body = (
        <SignedOutLayout strings={strings} display={display} runner={runnerState}>
          <Form {...formProps} />
        </SignedOutLayout>
      );
    }
  }

  return <DirectionProvider dir={shownLanguage === "ar" ? "rtl" : "ltr"}>{body}</DirectionProvider>;
}
