// Language, theme and text size as the document shows them.
import type { FontSize, Language, Theme } from "../../session";
import { languageOfTag, type UiLanguage } from "../text";

/** The language the interface shows for a stored setting; automatic follows the system's tag. */
export function resolveLanguage(setting: Language, systemTag: string | null | undefined): UiLanguage {
  return setting === "auto" ? languageOfTag(systemTag) : setting;
}

export function isDark(theme: Theme, systemDark: boolean): boolean {
  return theme === "dark" || (theme === "system" && systemDark);
}

export const rootFontSizes: Readonly<Record<FontSize, string>> = {
  small: "87.5%",
  default: "",
  large: "112.5%",
  larger: "125%",
};

export function applyLanguage(root: HTMLElement, language: UiLanguage): void {
  root.lang = language;
  root.dir = language === "ar" ? "rtl" : "ltr";
}

export function applyFontSize(root: HTMLElement, size: FontSize): void {
  root.style.fontSize = rootFontSizes[size];
}

/** Switches the dark flag with every transition suppressed for that frame, so colours never animate. */
export function applyDark(root: HTMLElement, dark: boolean): void {
  if (root.classList.contains("dark") === dark) return;
  root.classList.add("no-transitions");
  root.classList.toggle("dark", dark);
  // Measuring flushes the switch before transitions come back.
  root.getBoundingClientRect();
  requestAnimationFrame(() => {
    root.classList.remove("no-transitions");
  });
}

/**
 * Calls `onChange` with the system's colour scheme now and whenever it changes; answers a function that
 * stops it. Reading it at the start matters: it may have changed while a fixed theme was chosen.
 */
export function followSystemScheme(query: MediaQueryList | null, onChange: (dark: boolean) => void): () => void {
  if (query === null) return () => undefined;
  onChange(query.matches);
  const listener = (event: MediaQueryListEvent) => {
    onChange(event.matches);
  };
  query.addEventListener("change", listener);
  return () => {
    query.removeEventListener("change", listener);
  };
}
