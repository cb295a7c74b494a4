// Language, theme and text size, kept on this device.
import type { FontSize } from "../../../session";
import { LabelledSelect } from "../choice-controls";
import { Card } from "./parts";
import type { DeviceCardProps } from "./device-card-props";

const fontSizes: readonly FontSize[] = ["small", "default", "large", "larger"];
const sampleSizes: Readonly<Record<FontSize, string>> = {
  small: "0.875rem",
  default: "1rem",
  large: "1.125rem",
  larger: "1.25rem",
};

export function DisplayCard({ strings, display }: DeviceCardProps) {
  return (
    <Card title={strings.displayTitle}>
      <LabelledSelect
        fieldClass="settings-field"
        label={strings.languageLabel}
        value={display.language}
        choices={[
          { value: "auto", label: strings.languageAuto },
          // Each language is named in itself, whatever the page's language.
          { value: "ar", label: "العربية", lang: "ar" },
          { value: "en", label: "English", lang: "en" },
        ]}
        onValue={(language) => {
          display.setLanguage(language);
        }}
      />
      <LabelledSelect
        fieldClass="settings-field"
        label={strings.themeLabel}
        value={display.theme}
        choices={[
          { value: "system", label: strings.themeSystem },
          { value: "light", label: strings.themeLight },
          { value: "dark", label: strings.themeDark },
        ]}
        onValue={(theme) => {
          display.setTheme(theme);
        }}
      />
      <h3 className="settings-subtitle">{strings.fontSizeTitle}</h3>
      <p className="settings-card-desc">{strings.fontSizeDesc}</p>
      <div className="font-size-choices" role="radiogroup" aria-label={strings.fontSizeTitle}>
        {fontSizes.map((size) => (
          <label key={size} className={size === display.fontSize ? "font-size-choice chosen" : "font-size-choice"}>
            <input
              type="radio"
              name="settings-font-size"
              value={size}
              checked={size === display.fontSize}
              onChange={() => {
                display.setFontSize(size);
              }}
            />
            <span className="font-size-sample" aria-hidden="true" style={{ fontSize: sampleSizes[size] }}>
              {strings.fontSizeSample}
            </span>
            <span>{strings.fontSizes[size]}</span>
          </label>
        ))}
      </div>
    </Card>
  );
}
