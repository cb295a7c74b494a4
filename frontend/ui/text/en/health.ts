// The Health view of the Vault tab.
export const health = {
  sectionsHealth: "Health",
  health: {
    title: "Password health",
    intro: "Checked on this computer only: nothing about your passwords leaves it.",
    checking: "Checking your passwords…",
    none: "No findings. Your passwords look healthy.",
    // The "other" form; the plural module holds the rest.
    attention: "{count} items need attention",
    countsLabel: "Findings",
    listLabel: "Items with findings",
    kinds: { weak: "Weak", reused: "Reused", old: "Old", unsafe_address: "Unsafe address" },
    reasons: {
      weak: "The password is easy to guess.",
      reused: "The same password is used by {count} other items.",
      old: "The password hasn't changed in over a year.",
      unsafe_address: "The address starts with http://, so the password travels unencrypted.",
    },
    changePassword: "Change password",
    // The names screen readers give each row's buttons: the visible text first, then whose it is.
    changePasswordFor: "Change password for “{name}”",
    ignore: "Ignore this finding",
    ignoreFor: "Ignore this finding for “{name}”: {finding}",
    unignore: "Stop ignoring",
    unignoreFor: "Stop ignoring this finding for “{name}”: {finding}",
    ignored: "Ignored",
    showIgnored: "Show ignored findings",
  },
} as const;
