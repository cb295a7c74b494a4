// The device label sent at sign-in, from the web view's user-agent text.

const platforms: ReadonlyArray<readonly [string, string]> = [
  ["windows", "Windows"],
  ["mac os x", "macOS"],
  ["linux", "Linux"],
];

export function deviceNameFor(userAgent: string): string {
  const text = userAgent.toLowerCase();
  const word = platforms.find(([needle]) => text.includes(needle))?.[1] ?? "Desktop";
  return `Nuvrel \u2014 ${word}`;
}

export function browserDeviceName(): string {
  return deviceNameFor(typeof navigator === "undefined" ? "" : navigator.userAgent);
}
