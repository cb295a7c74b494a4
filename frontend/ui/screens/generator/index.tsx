import { useCallback, useEffect, useId, useMemo, useReducer, useRef, useState } from "react";
import {
  canTurnOffSet,
  estimateStrength,
  generationOptions,
  loadWordList,
  passphraseWordsRange,
  passwordLengthRange,
  randomPassphrase,
  randomPassword,
  type CharacterSetName,
  type GeneratorOptions,
} from "../../../generator";
import { browserStorage, copyText, localSettings } from "../../../session";
import { focusOnArrival } from "../../shell/focus";
import { errorText, fill } from "../../text";
import type { TabScreenProps } from "../types";
import { LabelledCheckbox } from "../choice-controls";
import { ItemPanel, panelReducer, type PanelEnds } from "../vault";
import "./generator.css";

/** A value from the options, or null when they cannot make one (a hand-edited separator). */
async function generate(options: GeneratorOptions): Promise<string | null> {
  const usable = generationOptions(options);
  if (usable.mode === "password") return randomPassword(usable.password);
  try {
    return randomPassphrase(usable.passphrase, await loadWordList());
  } catch {
    return null;
  }
}

const setBoxes: readonly CharacterSetName[] = ["upper", "lower", "digits", "symbols"];
const phraseBoxes = ["capitalize", "includeDigit"] as const;

export function GeneratorTab(props: TabScreenProps) {
  const { strings, status, host, session } = props;
  const [panel, dispatch] = useReducer(panelReducer, null);
  const settings = useMemo(() => localSettings(browserStorage()), []);
  const [options, setOptions] = useState<GeneratorOptions>(() => settings.generator());
  const [value, setValue] = useState("");
  const [copyLine, setCopyLine] = useState<{ text: string; failed: boolean } | null>(null);
  const requested = useRef(0);
  const gen = strings.gen;

  const regenerate = useCallback((next: GeneratorOptions) => {
    // Only the latest request may show its value; a slow first word-list load must not overwrite a newer one.
    const ticket = ++requested.current;
    void generate(next).then(
      (made) => {
        if (ticket === requested.current) setValue(made ?? "");
      },
      () => {
        if (ticket === requested.current) setValue("");
      },
    );
  }, []);

  // Opening the tab writes the options back and makes a fresh value.
  useEffect(() => {
    const current = settings.generator();
    settings.setGenerator(current);
    regenerate(current);
  }, [settings, regenerate]);

  const change = (next: GeneratorOptions) => {
    setOptions(next);
    settings.setGenerator(next);
    setCopyLine(null);
    regenerate(next);
  };

  const changePassword = (patch: Partial<GeneratorOptions["password"]>) => {
    change({ ...options, password: { ...options.password, ...patch } });
  };
  const changePassphrase = (patch: Partial<GeneratorOptions["passphrase"]>) => {
    change({ ...options, passphrase: { ...options.passphrase, ...patch } });
  };

  const copy = async () => {
    try {
      await copyText(value, host);
      setCopyLine({ text: strings.copied, failed: false });
    } catch {
      setCopyLine({ text: errorText(strings, "copy_failed"), failed: true });
    }
  };

  // A new login with the value as its password, saved like any new item; the value here stays as it was.
  const addToVault = async () => {
    const password = value;
    const sections = await session.sections();
    dispatch({ type: "edit", request: { detail: null, kind: "login", sectionId: "", sections, password } });
  };
  const close = () => {
    dispatch({ type: "close" });
  };
  // Whatever the editor ends with, the generator stays in front; a save says so on the copy line.
  const ends: PanelEnds = {
    saved: () => {
      close();
      setCopyLine({ text: strings.saved, failed: false });
    },
    cancelled: close,
    dropped: close,
  };

  const strength = estimateStrength(value);
  const online = status.offline !== true;
  const passwordMode = options.mode === "password";

  return (
    <section className="generator" aria-labelledby="generator-title">
      <header className="generator-head">
        <h1 id="generator-title" ref={focusOnArrival} tabIndex={-1}>
          {strings.generatorTitle}
        </h1>
        <p>{strings.generatorSubtitle}</p>
      </header>
      <div className="generator-card">
        <div className="mode-switch" role="group" aria-label={strings.generator}>
          {(["password", "passphrase"] as const).map((mode) => (
            <button
              key={mode}
              type="button"
              className={options.mode === mode ? "active" : ""}
              aria-pressed={options.mode === mode}
              onClick={() => {
                if (options.mode !== mode) change({ ...options, mode });
              }}
            >
              {gen[mode]}
            </button>
          ))}
        </div>
        <output className="generated-value mono" dir="ltr" aria-label={gen.output} aria-live="polite">
          {value}
        </output>
        <p className="strength-line" data-score={strength.score}>
          {fill(gen.strength, { level: gen.levels[strength.score] })}
        </p>
        <div className="generator-actions">
          <button
            type="button"
            className="button outline"
            onClick={() => {
              setCopyLine(null);
              regenerate(options);
            }}
          >
            {gen.again}
          </button>
          <button type="button" className="button primary" disabled={value === ""} onClick={() => void copy()}>
            {strings.copy}
          </button>
        </div>
        <p className={`line ${copyLine?.failed === true ? "error-line" : "success-line"}`} role="status">
          {copyLine?.text ?? ""}
        </p>
        {online && (
          <button
            type="button"
            className="button outline add-button"
            disabled={value === ""}
            onClick={() => void addToVault()}
          >
            {strings.genAddToVault}
          </button>
        )}
        {passwordMode ? (
          <fieldset className="generator-options">
            <Slider
              label={fill(gen.length, { n: options.password.length })}
              min={passwordLengthRange.min}
              max={passwordLengthRange.max}
              value={options.password.length}
              onValue={(length) => {
                changePassword({ length });
              }}
            />
            {setBoxes.map((set) => (
              <LabelledCheckbox
                className="check-row"
                key={set}
                label={gen[set]}
                checked={options.password[set]}
                onChecked={(on) => {
                  if (on || canTurnOffSet(options.password, set)) changePassword({ [set]: on });
                }}
              />
            ))}
            <LabelledCheckbox
              className="check-row"
              label={gen.excludeSimilar}
              checked={options.password.excludeSimilar}
              onChecked={(excludeSimilar) => {
                changePassword({ excludeSimilar });
              }}
            />
          </fieldset>
        ) : (
          <fieldset className="generator-options">
            <Slider
              label={fill(gen.words, { n: options.passphrase.words })}
              min={passphraseWordsRange.min}
              max={passphraseWordsRange.max}
              value={options.passphrase.words}
              onValue={(words) => {
                changePassphrase({ words });
              }}
            />
            {phraseBoxes.map((box) => (
              <LabelledCheckbox
                className="check-row"
                key={box}
                label={gen[box]}
                checked={options.passphrase[box]}
                onChecked={(on) => {
                  changePassphrase({ [box]: on });
                }}
              />
            ))}
            <p className="credit-line">{gen.effCredit}</p>
          </fieldset>
        )}
      </div>
      <ItemPanel
        panel={panel}
        dispatch={dispatch}
        session={session}
        strings={strings}
        display={props.display}
        run={props.run}
        host={host}
        offline={status.offline === true}
        sections={[]}
        items={null}
        reload={() => Promise.resolve()}
        ends={ends}
      />
    </section>
  );
}

function Slider(props: {
  readonly label: string;
  readonly min: number;
  readonly max: number;
  readonly value: number;
  readonly onValue: (value: number) => void;
}) {
  const id = useId();
  return (
    <div className="slider-row">
      <label htmlFor={id}>{props.label}</label>
      <input
        id={id}
        type="range"
        min={props.min}
        max={props.max}
        step={1}
        value={props.value}
        onChange={(event) => {
          props.onValue(Number(event.target.value));
        }}
      />
    </div>
  );
}
