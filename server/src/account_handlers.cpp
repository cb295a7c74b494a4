// Account functions of the settings screens: recovery, two-step verification, devices,
// preferences and deletion.
#include "handlers.h"
#include "mail_links.h"
#include "secrets.h"
#include "shapes.h"
#include "totp.h"
#include "validate.h"

namespace nuvrel::server {
namespace {

// Answers the settings requests of a signed-in account. The usual path is to check the body
// through Fields, load the account named by c.auth, test what the change requires, and then write.
// c.auth must be set, because the handlers read it without a test. Where several statements belong
// together they share a transaction whose commit comes after the last write. Two-step verification
// moves through two columns: totp_setup fills totp_pending, totp_confirm moves it to totp_secret,
// and two_factor_disable clears both; a value in totp_secret means that it is on.
constexpr std::int64_t kRecoveryLinkMs = 48LL * 3600 * 1000;
constexpr int kBackupCodes = 10;

// Letters, digits and "-._~" pass through, and each other byte becomes % and two hex digits:
// "Nuvrel:a@b" turns into "Nuvrel%3Aa%40b".
std::string percent_encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char from a byte above 127 would give a negative index into hex.
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// "k3m9p-2xq7a": ten characters of the base-32 alphabet, 50 bits.
std::string new_backup_code() {
  // Seven bytes are 56 bits, enough to fill the ten characters kept with random bits; six bytes,
  // at 48 bits, would fall short.
  std::string raw = to_lower_ascii(base32_encode(random_bytes(7))).substr(0, 10);
  return raw.substr(0, 5) + "-" + raw.substr(5);
}

}  // namespace

Result<json> recovery_status(Context& ctx, const Call& c) {
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  // An unset value is sent as null, so the key is present in the answer either way.
  auto nullable = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  return json{{"hasRecoveryKey", account.recovery_set_at.has_value()},
              {"recoverySetAt", nullable(account.recovery_set_at)},
              {"recoveryEmail", nullable(account.recovery_email)}};
}

Result<json> save_recovery_key(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string auth_hash = f.base64("authHash", 32);
  std::string wrapped = f.base64("recoveryWrappedVaultKey", 32);
  std::string iv = f.base64("recoveryWrapIv", 12);
  std::string tag = f.base64("recoveryWrapTag", 16);
  std::string recovery_auth = f.base64("recoveryAuthHash", 32);
  if (!f.ok()) return f.error();
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  // The password must be proven before the recovery key is replaced, so a signed-in session alone
  // is not enough.
  NV_CHECK(check_password(ctx, c, account, auth_hash));
  // The row receives this hash, not the recovery value that was sent.
  NV_TRY(verifier, hash_unlocked(ctx, c, recovery_auth));
  // One statement: the new key replaces the earlier one as a whole.
  NV_CHECK(
      ctx.db.exec("UPDATE accounts SET recovery_wrapped_vault_key = ?, recovery_wrap_iv = ?, "
                  "recovery_wrap_tag = ?, recovery_auth_hash = ?, recovery_set_at = ? WHERE id = ?",
                  {wrapped, iv, tag, verifier, ctx.iso_now(), account.id}));
  return json{{"hasRecoveryKey", true}};
}

Result<json> set_recovery_email(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string email = f.text("email", 254);
  std::string locale = f.one_of("locale", {"ar", "en"});
  // Surrounding blanks are refused, not trimmed away. The f.ok() test comes first, so the address
  // is examined only when both fields were read without error.
  if (f.ok() && (trim(email) != email || !is_email(email))) f.reject("email");
  if (!f.ok()) return f.error();
  NV_TRY(tx, Transaction::begin(ctx.db));
  // Earlier links are removed first, so only the newest address can still be confirmed.
  NV_CHECK(ctx.db.exec("DELETE FROM mail_links WHERE account_id = ? AND purpose = 'recovery-email'",
                       {c.auth->account_id}));
  // The address goes into the link and not into the accounts row, so asking for a new one leaves
  // the present recovery address as it is.
  NV_TRY(token, new_mail_link(ctx, c.auth->account_id, "recovery-email", email, kRecoveryLinkMs));
  NV_TRY(mail, send_mail(ctx, email, "Confirm your recovery e-mail address",
                         "Open this link to use this address for recovering your Nuvrel "
                         "account:\n" +
                             link_url(ctx, "/account/recovery-email/confirm", token)));
  NV_CHECK(commit_with_mail(*tx, mail));
  return json::object();
}

Result<json> two_factor_status(Context& ctx, const Call& c) {
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  NV_TRY(left, ctx.db.one("SELECT COUNT(*) FROM backup_codes WHERE account_id = ?", {account.id}));
  bool enabled = account.totp_secret.has_value();
  json out{{"enabled", enabled},
           {"emailFallback", account.email_fallback},
           {"emailFallbackAllowed", true}};
  // The count is reported only while two-step verification is on; otherwise the key is left out.
  if (enabled) out["backupCodesLeft"] = left ? left->integer(0) : 0;
  return out;
}

Result<json> totp_setup(Context& ctx, const Call& c) {
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  if (account.totp_secret) return fail(409, "two_factor_enabled");
  // 20 bytes are 160 bits, exactly 32 base-32 characters, so there is no padding and the secret
  // can stand in the URI without percent-encoding.
  std::string secret = base32_encode(random_bytes(20));
  // Kept as pending until totp_confirm has seen a matching code, so an abandoned set-up does not
  // turn verification on. Calling this again replaces the pending secret, and the earlier one can
  // no longer be confirmed.
  NV_CHECK(ctx.db.exec("UPDATE accounts SET totp_pending = ? WHERE id = ?", {secret, account.id}));
  std::string label = "Nuvrel:" + account.email;
  return json{{"otpauthUri", "otpauth://totp/" + percent_encode(label) + "?secret=" + secret +
                                 "&issuer=Nuvrel&algorithm=SHA1&digits=6&period=30"},
              {"secret", secret}};
}

Result<json> totp_confirm(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string code = f.text("code", 6, 6);
  if (!f.ok()) return f.error();
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  if (account.totp_secret) return fail(409, "two_factor_enabled");
  // Empty both when no set-up was started and when the stored text does not decode; either way the
  // client is told to begin again.
  auto secret = account.totp_pending ? base32_decode(*account.totp_pending) : std::nullopt;
  if (!secret) return fail(409, "setup_required");
  // The key names the account and not the device, so failures from several devices count together.
  std::string key = "code:" + std::to_string(account.id);
  // Tested before the code is compared, so even a right code is refused while the account is
  // blocked.
  if (ctx.limiter.blocked(key, ctx.now_ms())) return fail(429, "rate_limited");
  auto step = totp_match(*secret, code, ctx.now_ms() / 1000, 0);
  if (!step) {
    ctx.limiter.failure(key, ctx.now_ms());
    return fail(400, "invalid_code");
  }
  NV_TRY(tx, Transaction::begin(ctx.db));
  // SQL reads the right-hand sides from the old row, so totp_secret gets the pending value
  // although the same statement clears it. The step of the code just used is stored along with it.
  NV_CHECK(
      ctx.db.exec("UPDATE accounts SET totp_secret = totp_pending, totp_pending = NULL, "
                  "totp_last_step = ? WHERE id = ?",
                  {*step, account.id}));
  // Codes from an earlier set-up are dropped, so the only ones left are those returned below.
  NV_CHECK(ctx.db.exec("DELETE FROM backup_codes WHERE account_id = ?", {account.id}));
  json codes = json::array();
  for (int i = 0; i < kBackupCodes; ++i) {
    std::string backup = new_backup_code();
    // The table holds only keyed hashes. The readable codes leave in this one answer and cannot be
    // read back later, and the key used here must stay the same for them to be recognised.
    NV_CHECK(ctx.db.exec("INSERT OR IGNORE INTO backup_codes (account_id, code_hash) VALUES (?, ?)",
                         {account.id, keyed_hash(ctx.code_key, backup_code_form(backup))}));
    codes.push_back(backup);
  }
  NV_CHECK(tx->commit());
  return json{{"backupCodes", std::move(codes)}};
}

Result<json> two_factor_disable(Context& ctx, const Call& c) {
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  NV_TRY(tx, Transaction::begin(ctx.db));
  if (!account.totp_secret) {
    // Already off: nothing to prove, and the body is still checked.
    Fields f(c.body);
    if (!f.has("code") && !f.has("backupCode")) f.reject("code");
    if (!f.ok()) return f.error();
    return json::object();
  }
  // The code is checked before anything is cleared, so a wrong one leaves verification on.
  NV_CHECK(check_code_body(ctx, account, c.body, "code:"));
  // The pending secret and the e-mail fallback go as well, so nothing of the old set-up carries
  // over into a new one.
  NV_CHECK(
      ctx.db.exec("UPDATE accounts SET totp_secret = NULL, totp_pending = NULL, "
                  "email_fallback = 0 WHERE id = ?",
                  {account.id}));
  NV_CHECK(ctx.db.exec("DELETE FROM backup_codes WHERE account_id = ?", {account.id}));
  NV_CHECK(ctx.db.exec("DELETE FROM tickets WHERE account_id = ?", {account.id}));
  NV_CHECK(tx->commit());
  return json::object();
}

Result<json> email_fallback(Context& ctx, const Call& c) {
  Fields f(c.body);
  bool on = f.boolean("on");
  if (!f.ok()) return f.error();
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  NV_TRY(tx, Transaction::begin(ctx.db));
  // Turning the fallback on needs two-step verification and a valid code; turning it off needs
  // neither.
  if (on) {
    if (!account.totp_secret) return fail(409, "two_factor_disabled");
    NV_CHECK(check_code_body(ctx, account, c.body, "code:"));
  }
  NV_CHECK(ctx.db.exec("UPDATE accounts SET email_fallback = ? WHERE id = ?", {on, account.id}));
  NV_CHECK(tx->commit());
  return json::object();
}

Result<json> list_devices(Context& ctx, const Call& c) {
  NV_TRY(rows, ctx.db.all("SELECT id, name, platform, last_seen_at, created_at FROM devices "
                          "WHERE account_id = ? AND revoked = 0 ORDER BY created_at, id",
                          {c.auth->account_id}));
  json devices = json::array();
  for (const auto& r : rows) {
    // current is true for the device that sent this request, and a device without a recorded visit
    // gets null for lastSeenAt.
    devices.push_back({{"id", r.text(0)},
                       {"name", r.text(1)},
                       {"platform", r.text(2)},
                       {"lastSeenAt", r.is_null(3) ? json(nullptr) : json(r.text(3))},
                       {"createdAt", r.text(4)},
                       {"current", r.text(0) == c.auth->device_id}});
  }
  return json{{"devices", std::move(devices)}};
}

Result<json> revoke_device(Context& ctx, const Call& c) {
  const std::string& id = c.req.captures.at(0);
  // The query compares ids as text, so a spelling with capitals is refused as a bad field instead
  // of being looked up and not found.
  if (!is_uuid(id) || to_lower_ascii(id) != id) return bad_field("id");
  NV_TRY(tx, Transaction::begin(ctx.db));
  NV_CHECK(
      ctx.db.exec("UPDATE devices SET revoked = 1 WHERE id = ? AND account_id = ? AND "
                  "revoked = 0",
                  {id, c.auth->account_id}));
  // An unknown id, another account's device and one already revoked all get the same 404. The
  // count must be read here, because the deletions below would change it.
  if (ctx.db.changes() != 1) return fail(404, "not_found");
  // A revoked device is signed out and loses its unlock methods.
  for (const char* table : {"tokens", "pins", "hellos"}) {
    // A table name cannot be bound as a parameter, so it is joined into the text; it only ever
    // comes from the three literals above.
    NV_CHECK(ctx.db.exec(std::string("DELETE FROM ") + table + " WHERE device_id = ?", {id}));
  }
  NV_CHECK(ctx.db.exec("DELETE FROM tickets WHERE device_id = ?", {id}));
  NV_CHECK(tx->commit());
  return json::object();
}

Result<json> get_preferences(Context& ctx, const Call& c) {
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  return json{{"dateLocale", account.date_locale}};
}

Result<json> set_preferences(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string locale = f.one_of("dateLocale", {"ar-IQ", "ar-SA", "ar-EG"});
  if (!f.ok()) return f.error();
  NV_CHECK(ctx.db.exec("UPDATE accounts SET date_locale = ? WHERE id = ?",
                       {locale, c.auth->account_id}));
  return json{{"dateLocale", locale}};
}

Result<json> get_auto_save(Context& ctx, const Call& c) {
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  return json{{"logins", account.autosave_logins}, {"cards", account.autosave_cards}};
}

Result<json> set_auto_save(Context& ctx, const Call& c) {
  Fields f(c.body);
  auto logins = f.opt_boolean("logins");
  auto cards = f.opt_boolean("cards");
  // At least one switch must be given, and an absent one keeps its stored value. When both are
  // missing the error names logins.
  if (f.ok() && !logins && !cards) f.reject("logins");
  if (!f.ok()) return f.error();
  NV_TRY(tx, Transaction::begin(ctx.db));
  if (logins) {
    NV_CHECK(ctx.db.exec("UPDATE accounts SET autosave_logins = ? WHERE id = ?",
                         {*logins, c.auth->account_id}));
  }
  if (cards) {
    NV_CHECK(ctx.db.exec("UPDATE accounts SET autosave_cards = ? WHERE id = ?",
                         {*cards, c.auth->account_id}));
  }
  // Read back inside the transaction, so the answer shows both settings as they will be committed,
  // including one the request did not mention.
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  NV_CHECK(tx->commit());
  return json{{"logins", account.autosave_logins}, {"cards", account.autosave_cards}};
}

Result<json> delete_account(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string auth_hash = f.base64("authHash", 32);
  std::string confirm = f.text("confirmEmail", 254);
  // A request may carry one kind of second factor, not both.
  if (f.has("code") && f.has("backupCode")) f.reject("backupCode");
  if (!f.ok()) return f.error();
  NV_TRY(checked, account_by_id(ctx.db, c.auth->account_id));
  NV_CHECK(check_password(ctx, c, checked, auth_hash));
  // Read again: the account may have changed while the hash ran.
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  if (to_lower_ascii(trim(confirm)) != account.email_norm) return fail(400, "confirm_mismatch");
  if (account.is_admin) return fail(403, "admin_account");
  // An account that still owns a collection is refused; one row is enough to know.
  NV_TRY(owned,
         ctx.db.one("SELECT 1 FROM collections WHERE owner_account_id = ? LIMIT 1", {account.id}));
  if (owned) return fail(409, "org_owner");
  NV_TRY(tx, Transaction::begin(ctx.db));
  if (account.totp_secret) {
    // A missing factor has its own error, apart from the one for a wrong code, so the client can
    // tell that it has to ask for one.
    if (!f.has("code") && !f.has("backupCode")) return fail(403, "second_factor_required");
    NV_CHECK(check_code_body(ctx, account, c.body, "code:"));
  }
  NV_CHECK(ctx.db.exec("DELETE FROM accounts WHERE id = ?", {account.id}));
  // Committed before the notice is sent, so no message reports a deletion that failed. The address
  // comes from the copy of the account loaded above, since the row no longer exists.
  NV_CHECK(tx->commit());
  // The account is gone either way; the notice is a courtesy.
  auto mail = send_mail(ctx, account.email, "Your Nuvrel account was deleted",
                        "Your Nuvrel account and its vault have been deleted.");
  (void)mail;
  return json::object();
}

}  // namespace nuvrel::server
