// Sign-up, e-mail confirmation, prelogin, sign-in with its second step, sign-out, vault-key record.
#include "handlers.h"
#include "mail_links.h"
#include "secrets.h"
#include "totp.h"
#include "validate.h"

namespace nuvrel::server {
namespace {

bool is_loopback_address(const std::string& remote) {
  return remote == "::1" || remote.rfind("127.", 0) == 0 || remote.rfind("::ffff:127.", 0) == 0;
}

constexpr std::int64_t kTicketMs = 5 * 60 * 1000;
constexpr std::int64_t kConfirmLinkMs = 48LL * 3600 * 1000;
constexpr int kEmailCodesPerTicket = 5;

json kdf_params(std::int64_t memory, std::int64_t iterations, std::int64_t parallelism) {
  return {{"memoryKib", memory}, {"iterations", iterations}, {"parallelism", parallelism}};
}

Result<std::string> resolve_device(Context& ctx, std::int64_t account_id,
                                   const std::optional<std::string>& wanted,
                                   const std::string& name) {
  // An id that is unknown, revoked or another account's is replaced silently: the id kept on the
  // computer outlives a change of account.
  if (wanted && is_uuid(*wanted)) {
    NV_TRY(row, ctx.db.one("SELECT id FROM devices WHERE id = ? AND account_id = ? AND revoked = 0",
                           {*wanted, account_id}));
    if (row) {
      NV_CHECK(ctx.db.exec("UPDATE devices SET name = ?, last_seen_at = ? WHERE id = ?",
                           {name, ctx.iso_now(), *wanted}));
      return *wanted;
    }
  }
  std::string id = uuid_v4();
  NV_CHECK(
      ctx.db.exec("INSERT INTO devices (id, account_id, name, platform, created_at, last_seen_at) "
                  "VALUES (?, ?, ?, 'DESKTOP', ?, ?)",
                  {id, account_id, name, ctx.iso_now(), ctx.iso_now()}));
  return id;
}

Result<json> issue_session(Context& ctx, const Account& account,
                           const std::optional<std::string>& device_id,
                           const std::string& device_name) {
  NV_TRY(device, resolve_device(ctx, account.id, device_id, device_name));
  std::string token = new_token("nvd_");
  NV_CHECK(ctx.db.exec("DELETE FROM tokens WHERE last_used_ms < ? OR created_at < ?",
                       {ctx.now_ms() - ctx.config.token_idle_ms,
                        iso_time(ctx.now_ms() - ctx.config.token_lifetime_ms)}));
  NV_CHECK(ctx.db.exec(
      "INSERT INTO tokens (token_hash, account_id, device_id, created_at, last_used_ms) "
      "VALUES (?, ?, ?, ?, ?)",
      {token_hash(token), account.id, device, ctx.iso_now(), ctx.now_ms()}));
  return json{{"token", token}, {"deviceId", device}};
}

}  // namespace

Result<json> prelogin(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string email = f.text("email", 254);
  if (!f.ok()) return f.error();
  NV_TRY(account, account_by_email(ctx.db, to_lower_ascii(trim(email))));
  if (account) {
    return json{{"kdfSalt", account->kdf_salt},
                {"kdfParams", kdf_params(account->kdf_memory, account->kdf_iterations,
                                         account->kdf_parallelism)}};
  }
  // Unknown addresses get a salt that is stable per address and default parameters, so the
  // answer does not tell whether an account exists.
  Bytes salt = keyed_bytes(ctx.code_key, "decoy-salt:" + to_lower_ascii(trim(email)), 16);
  return json{{"kdfSalt", base64_encode(salt)}, {"kdfParams", kdf_params(65536, 3, 1)}};
}

Result<json> login(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string email = f.text("email", 254);
  std::string auth_hash = f.base64("authHash", 32);
  auto device_id = f.opt_text("deviceId", 64);
  auto device_name = f.opt_text("deviceName", 100);
  f.opt_boolean("replaceDevice");
  if (!f.ok()) return f.error();

  std::string email_norm = to_lower_ascii(trim(email));
  std::string key = "login:" + email_norm;
  // Every client of a service on this machine shares the loopback address, so that limit
  // applies to remote clients only.
  std::string address_key = is_loopback_address(c.req.remote) ? "" : "login-from:" + c.req.remote;
  bool address_blocked =
      !address_key.empty() && ctx.address_limiter.blocked(address_key, ctx.now_ms());
  if (ctx.limiter.blocked(key, ctx.now_ms()) || address_blocked) {
    return fail(429, "rate_limited");
  }
  // Counted before the hash, while the lock is held, so that attempts at once cannot pass the
  // limit together; taken back when the password was right.
  ctx.limiter.failure(key, ctx.now_ms());
  if (!address_key.empty()) ctx.address_limiter.failure(address_key, ctx.now_ms());
  NV_TRY(found, account_by_email(ctx.db, email_norm));
  // An unknown address costs the same verification as a known one.
  std::string stored = found ? found->auth_hash : ctx.dummy_hash;
  NV_TRY(verified, verify_unlocked(ctx, c, stored, auth_hash));
  // The account is read again: it may have changed while the hash ran.
  NV_TRY(account, account_by_email(ctx.db, email_norm));
  bool matched = verified && found && account && account->auth_hash == stored;
  if (!matched) return fail(401, "invalid_credentials");
  ctx.limiter.clear(key);
  if (!address_key.empty()) ctx.address_limiter.forgive(address_key);
  if (account->suspended) return fail(403, "account_suspended");
  if (!account->email_verified) return fail(403, "email_unverified");
  if (!account->wrapped_vault_key) return fail(409, "vault_setup_required");

  std::string name = device_name.value_or("Desktop");
  NV_TRY(tx, Transaction::begin(ctx.db));
  if (account->totp_secret) {
    std::optional<std::string> known_device;
    json methods = json::array();
    if (device_id && is_uuid(*device_id)) {
      NV_TRY(pin, ctx.db.one("SELECT 1 FROM pins p JOIN devices d ON d.id = p.device_id "
                             "WHERE p.account_id = ? AND p.device_id = ? AND d.revoked = 0",
                             {account->id, *device_id}));
      NV_TRY(dev,
             ctx.db.one("SELECT 1 FROM devices WHERE id = ? AND account_id = ? AND revoked = 0",
                        {*device_id, account->id}));
      if (dev) known_device = *device_id;
      if (pin) methods.push_back("pin");
    }
    methods.push_back("totp");
    methods.push_back("backup");
    if (account->email_fallback) methods.push_back("email");
    std::string ticket = new_token("");
    NV_CHECK(ctx.db.exec(
        "INSERT INTO tickets (ticket_hash, account_id, device_id, device_name, expires_at) "
        "VALUES (?, ?, ?, ?, ?)",
        {token_hash(ticket), account->id, known_device, name, ctx.now_ms() + kTicketMs}));
    NV_CHECK(ctx.db.exec("DELETE FROM tickets WHERE expires_at < ?", {ctx.now_ms()}));
    NV_CHECK(tx->commit());
    Failure needed = fail(401, "two_factor_required");
    needed.extra = json{{"ticket", ticket}, {"methods", methods}};
    return needed;
  }
  NV_TRY(session, issue_session(ctx, *account, device_id, name));
  NV_CHECK(tx->commit());
  return session;
}

Result<json> login_second_factor(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string ticket = f.text("ticket", 128);
  const char* kinds[] = {"code", "backupCode", "pinAuth", "emailCode"};
  const char* kind = nullptr;
  for (const char* k : kinds) {
    if (!f.has(k)) continue;
    if (kind) f.reject(k);
    kind = k;
  }
  if (!kind) f.reject("code");
  std::string value;
  if (kind && std::string_view(kind) == "pinAuth") {
    value = f.base64("pinAuth", 32);
  } else if (kind) {
    value = f.text(kind, 64);
  }
  f.opt_boolean("replaceDevice");
  if (!f.ok()) return f.error();

  const std::string ticket_hash = token_hash(ticket);
  const char* ticket_query =
      "SELECT account_id, device_id, device_name, expires_at, email_code_hash FROM tickets "
      "WHERE ticket_hash = ?";
  std::string k(kind);
  if (k == "pinAuth") {
    // Checked before the transaction below: the PIN's hash runs outside the service's lock.
    NV_TRY(row, ctx.db.one(ticket_query, {ticket_hash}));
    if (!row || row->integer(3) < ctx.now_ms()) return fail(401, "ticket_expired");
    NV_TRY(account, account_by_id(ctx.db, row->integer(0)));
    auto device_id = row->opt_text(1);
    if (!account.suspended) {
      // The PIN keeps its own count of wrong tries; the rate limit does not apply to it.
      if (!device_id) return fail(403, "pin_locked");
      NV_TRY(share, check_pin(ctx, c, account.id, *device_id, value, 401));
      (void)share;
    }
  }
  NV_TRY(tx, Transaction::begin(ctx.db));
  // Read (again): the ticket may have been used or dropped while a PIN was checked.
  NV_TRY(row, ctx.db.one(ticket_query, {ticket_hash}));
  if (!row || row->integer(3) < ctx.now_ms()) return fail(401, "ticket_expired");
  NV_TRY(account, account_by_id(ctx.db, row->integer(0)));
  auto device_id = row->opt_text(1);
  if (account.suspended) {
    NV_CHECK(ctx.db.exec("DELETE FROM tickets WHERE ticket_hash = ?", {ticket_hash}));
    NV_CHECK(tx->commit());
    return fail(403, "account_suspended");
  }

  if (k != "pinAuth") {  // a PIN was checked above
    std::string key = "second:" + std::to_string(account.id);
    if (ctx.limiter.blocked(key, ctx.now_ms())) return fail(429, "rate_limited");
    bool matched = false;
    if (k == "emailCode") {
      auto stored = row->opt_text(4);
      matched = stored && equal_ct(*stored, keyed_hash(ctx.code_key, trim(value)));
    } else {
      NV_TRY(m, match_code(ctx, account, k == "code", value));
      matched = m;
    }
    if (!matched) {
      NV_CHECK(tx->commit());  // keeps a spent-nothing state; the limiter counts the failure
      ctx.limiter.failure(key, ctx.now_ms());
      return fail(401, "invalid_second_factor");
    }
    ctx.limiter.clear(key);
  }
  NV_CHECK(ctx.db.exec("DELETE FROM tickets WHERE ticket_hash = ?", {ticket_hash}));
  NV_TRY(session, issue_session(ctx, account, device_id, row->text(2)));
  NV_CHECK(tx->commit());
  return session;
}

Result<json> login_email_code(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string ticket = f.text("ticket", 128);
  if (!f.ok()) return f.error();
  NV_TRY(tx, Transaction::begin(ctx.db));
  NV_TRY(row,
         ctx.db.one(
             "SELECT account_id, email_codes_sent, expires_at FROM tickets WHERE ticket_hash = ?",
             {token_hash(ticket)}));
  if (!row || row->integer(2) < ctx.now_ms()) return fail(401, "ticket_expired");
  NV_TRY(account, account_by_id(ctx.db, row->integer(0)));
  if (!account.email_fallback) return fail(403, "forbidden");
  if (row->integer(1) >= kEmailCodesPerTicket) return fail(429, "rate_limited");
  std::string code = random_digits(6);
  NV_CHECK(
      ctx.db.exec("UPDATE tickets SET email_code_hash = ?, email_codes_sent = "
                  "email_codes_sent + 1 WHERE ticket_hash = ?",
                  {keyed_hash(ctx.code_key, code), token_hash(ticket)}));
  NV_TRY(mail, send_mail(ctx, account.email, "Your Nuvrel sign-in code",
                         "Your sign-in code is " + code +
                             ". It is valid for a few minutes. If you did not try to sign in, "
                             "change your master password."));
  wipe(code);
  NV_CHECK(commit_with_mail(*tx, mail));
  return json::object();
}

Result<json> signup(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string email = f.text("email", 254);
  std::string locale = f.one_of("locale", {"ar", "en"});
  std::string auth_hash = f.base64("authHash", 32);
  std::string salt = f.base64("kdfSalt", 16);
  std::int64_t memory = 0, iterations = 0, parallelism = 0;
  if (const auto* params = f.object("kdfParams")) {
    Fields p(*params);
    memory = p.integer("memoryKib", 19456, 1048576);
    iterations = p.integer("iterations", 2, 10);
    parallelism = p.integer("parallelism", 1, 4);
    if (!p.ok()) f.reject("kdfParams");
  }
  std::string wrapped = f.base64("wrappedVaultKey", 32);
  std::string iv = f.base64("wrapIv", 12);
  std::string tag = f.base64("wrapTag", 16);
  if (f.ok() && (trim(email) != email || !is_email(email))) f.reject("email");
  if (!f.ok()) return f.error();

  std::string email_norm = to_lower_ascii(email);
  // Every sign-up sends a mail and costs a password hash: a few per address and window, a few
  // more per remote client address, then 429.
  std::string key = "signup:" + email_norm;
  std::string address_key = is_loopback_address(c.req.remote) ? "" : "signup-from:" + c.req.remote;
  if (ctx.limiter.blocked(key, ctx.now_ms()) ||
      (!address_key.empty() && ctx.address_limiter.blocked(address_key, ctx.now_ms()))) {
    return fail(429, "rate_limited");
  }
  ctx.limiter.failure(key, ctx.now_ms());
  if (!address_key.empty()) ctx.address_limiter.failure(address_key, ctx.now_ms());
  // Hashed first, whether or not the address has an account, so the time taken tells nothing.
  NV_TRY(verifier, hash_unlocked(ctx, c, auth_hash));
  NV_TRY(existing, account_by_email(ctx.db, email_norm));
  if (existing && existing->email_verified) {
    // Same answer as a new sign-up; the owner of the address learns of the attempt by mail.
    NV_TRY(mail, send_mail(ctx, existing->email, "Sign-up attempt",
                           "Someone tried to create a Nuvrel account with this address, which "
                           "already has one. If it was you, sign in instead."));
    (void)mail;
    return json::object();
  }
  NV_TRY(tx, Transaction::begin(ctx.db));
  std::int64_t account_id = 0;
  if (existing) {
    // An unconfirmed sign-up is replaced by the newer one; its old links stop working.
    account_id = existing->id;
    NV_CHECK(ctx.db.exec(
        "UPDATE accounts SET email = ?, locale = ?, auth_hash = ?, kdf_salt = ?, kdf_memory = ?, "
        "kdf_iterations = ?, kdf_parallelism = ?, wrapped_vault_key = ?, wrap_iv = ?, "
        "wrap_tag = ? WHERE id = ?",
        {email, locale, verifier, salt, memory, iterations, parallelism, wrapped, iv, tag,
         account_id}));
    NV_CHECK(ctx.db.exec("DELETE FROM mail_links WHERE account_id = ?", {account_id}));
  } else {
    NV_CHECK(ctx.db.exec(
        "INSERT INTO accounts (user_id, email, email_norm, locale, auth_hash, kdf_salt, "
        "kdf_memory, kdf_iterations, kdf_parallelism, wrapped_vault_key, wrap_iv, wrap_tag, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {uuid_v4(), email, email_norm, locale, verifier, salt, memory, iterations, parallelism,
         wrapped, iv, tag, ctx.iso_now()}));
    NV_TRY(id, ctx.db.one("SELECT last_insert_rowid()"));
    account_id = id ? id->integer(0) : 0;
  }
  NV_TRY(token, new_mail_link(ctx, account_id, "confirm", "", kConfirmLinkMs));
  NV_TRY(mail, send_mail(ctx, email, "Confirm your e-mail address",
                         "Open this link to confirm your address and finish signing up:\n" +
                             link_url(ctx, "/account/confirm", token)));
  NV_CHECK(commit_with_mail(*tx, mail));
  return json::object();
}

Result<json> logout(Context& ctx, const Call& c) {
  // The device stays known (its PIN may serve as the second step of the next sign-in).
  NV_CHECK(ctx.db.exec("DELETE FROM tokens WHERE token_hash = ?", {c.auth->token_hash}));
  return json::object();
}

Result<json> vault_key(Context& ctx, const Call& c) {
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  if (!account.wrapped_vault_key) return fail(409, "vault_setup_required");
  return json{{"wrappedVaultKey", *account.wrapped_vault_key},
              {"wrapIv", account.wrap_iv.value_or("")},
              {"wrapTag", account.wrap_tag.value_or("")},
              {"kdfSalt", account.kdf_salt},
              {"kdfParams",
               kdf_params(account.kdf_memory, account.kdf_iterations, account.kdf_parallelism)}};
}

}  // namespace nuvrel::server
