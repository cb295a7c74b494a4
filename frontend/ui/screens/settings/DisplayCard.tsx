// Language, theme and text size, kept on this device.
import type { FontSize, Language, Theme } from "../../../session";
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
      <div className="settings-field">
        <label htmlFor="settings-language">{strings.languageLabel}</label>
        <select
          id="settings-language"
          value={display.language}
          onChange={(event) => {
            display.setLanguage(event.target.value as Language);
          }}
        >
          <option value="auto">{strings.languageAuto}</option>
          <option value="ar" lang="ar">
            العربية
          </option>
          <option value="en" lang="en">
            English
          </option>
        </select>
      </div>
      <div className="settings-field">
        <label htmlFor="settings-theme">{strings.themeLabel}</label>
        <select
          id="settings-theme"
          value={display.theme}
          onChange={(event) => {
            display.setTheme(event.target.value as Theme);
          }}
        >
          <option value="system">{strings.themeSystem}</option>
          <option value="light">{strings.themeLight}</option>
          <option value="dark">{strings.themeDark}</option>
        </select>
      </div>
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
