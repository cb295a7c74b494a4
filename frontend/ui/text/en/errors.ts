// Texts of the session's error codes and the interface's own "copy_failed".
export const errors = {
  errors: {
    copy_failed: "Couldn't copy.",
    not_found: "The item no longer exists.",
    invalid_credentials: "Wrong email or password.",
    email_unverified: "Verify your email first, from the message we sent.",
    account_suspended: "This account is suspended.",
    rate_limited: "Too many attempts. Wait a moment.",
    invalid_second_factor: "Wrong code.",
    ticket_expired: "The second step timed out. Sign in again.",
    wrong_password: "Wrong master password.",
    vault_setup_required: "Finish setting up your vault on {website} first.",
    invalid_pin: "Wrong PIN.",
    pin_locked: "The PIN was turned off after too many wrong tries. Use the master password.",
    signed_out: "The session ended. Sign in again.",
    network: "Couldn't reach the server. Check your connection.",
    version_conflict: "This item changed on another device.",
    offline: "You're offline: editing needs a connection.",
    hello_unavailable: "Windows Hello isn't set up on this computer.",
    hello_cancelled: "Windows Hello was cancelled.",
    read_only: "You can only read this vault.",
    hello_off:
      "Windows Hello stopped on this computer (turned off, or its key changed). Use your master password, then turn it on again if you like.",
    busy: "Wait until the current action finishes.",
    error: "Something went wrong. Try again.",
  },
} as const;
