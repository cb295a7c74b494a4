#include "service.h"

#include "columns.h"
#include "schema.h"
#include "totp.h"
#include "validate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>

namespace nuvrel::server {

Service::Service(Config config, std::unique_ptr<Db> db)
    : config_(std::move(config)),
      db_(std::move(db)),
      commits_(*db_),
      outbox_(config_.outbox_dir),
      limiter_(config_.max_failures, config_.failure_window_ms),
      address_limiter_(config_.max_failures * 5, config_.failure_window_ms),
      work_limiter_(config_.max_hashes_per_account, config_.failure_window_ms),
      hash_gate_(config_.hashes_running, config_.hashes_waiting) {}

Result<std::unique_ptr<Service>> Service::open(Config config) {
  if (!crypto_init()) {
    std::fprintf(stderr, "nuvrel-server: libsodium failed to start\n");
    return internal_error();
  }
  NV_TRY(db, Db::open(config.db_path));
  NV_CHECK(migrate(*db));
  NV_TRY(key, db->one("SELECT value FROM meta WHERE key = 'decoy_key'"));
  auto decoded = key ? base64_decode(key->text(0)) : std::nullopt;
  if (!decoded) return internal_error();
  std::unique_ptr<Service> service(new Service(std::move(config), std::move(db)));
  if (auto checkpointer = Checkpointer::start(*service->db_, service->config_.db_path)) {
    service->checkpointer_ = std::move(*checkpointer);
  }
  service->code_key_ = std::move(*decoded);
  auto dummy = slow_hash(base64_encode(random_bytes(32)), service->config_.hash_cost);
  if (!dummy) return internal_error();
  service->dummy_hash_ = *dummy;
  return service;
}

const std::vector<Route>& Service::routes() {
  // Ids in paths are matched loosely here and checked by the handlers, so that a malformed id
  // gets the error envelope rather than the library's bare 404.
  static const std::vector<Route> table = {
      {"POST", "/api/desktop/prelogin", false, true, &Service::prelogin},
      {"POST", "/api/desktop/login", false, true, &Service::login},
      {"POST", "/api/desktop/login/2fa", false, true, &Service::login_second_factor},
      {"POST", "/api/desktop/login/2fa/email", false, true, &Service::login_email_code},
      {"POST", "/api/desktop/signup", false, true, &Service::signup},
      {"POST", "/api/desktop/logout", true, true, &Service::logout},
      {"GET", "/api/auth/vault-key", true, false, &Service::vault_key},
      {"GET", "/api/vault/items", true, false, &Service::list_items},
      {"GET", "/api/vault/sync", true, false, &Service::sync},
      {"PUT", "/api/vault/items/([^/]*)", true, true, &Service::put_item, kTwoBlobBody},
      {"DELETE", "/api/vault/items/([^/]*)", true, false, &Service::delete_item},
      {"GET", "/api/vault/folders", true, false, &Service::get_folders},
      {"PUT", "/api/vault/folders", true, true, &Service::put_folders, kOneBlobBody},
      {"POST", "/api/pin/setup", true, true, &Service::pin_setup},
      {"POST", "/api/pin/unlock", true, true, &Service::pin_unlock},
      {"DELETE", "/api/pin", true, false, &Service::pin_disable},
      {"POST", "/api/desktop/hello/setup", true, true, &Service::hello_setup},
      {"POST", "/api/desktop/hello/unlock", true, true, &Service::hello_unlock},
      {"DELETE", "/api/desktop/hello", true, false, &Service::hello_disable},
      {"GET", "/api/desktop/shared", true, false, &Service::shared},
      {"PUT", "/api/collections/([^/]*)/items/([^/]*)", true, true, &Service::put_shared_item,
       kTwoBlobBody},
      {"DELETE", "/api/collections/([^/]*)/items/([^/]*)", true, false,
       &Service::delete_shared_item},
      {"GET", "/api/account/recovery", true, false, &Service::recovery_status},
      {"POST", "/api/account/recovery-key", true, true, &Service::save_recovery_key},
      {"POST", "/api/account/recovery-email", true, true, &Service::set_recovery_email},
      {"GET", "/api/account/2fa", true, false, &Service::two_factor_status},
      {"POST", "/api/account/2fa/totp/setup", true, true, &Service::totp_setup},
      {"POST", "/api/account/2fa/totp/confirm", true, true, &Service::totp_confirm},
      {"POST", "/api/account/2fa/disable", true, true, &Service::two_factor_disable},
      {"POST", "/api/account/2fa/email-code", true, true, &Service::email_fallback},
      {"GET", "/api/devices", true, false, &Service::list_devices},
      {"DELETE", "/api/devices/([^/]*)", true, false, &Service::revoke_device},
      {"GET", "/api/account/preferences", true, false, &Service::get_preferences},
      {"POST", "/api/account/preferences", true, true, &Service::set_preferences},
      {"GET", "/api/account/auto-save", true, false, &Service::get_auto_save},
      {"POST", "/api/account/auto-save", true, true, &Service::set_auto_save},
      {"POST", "/api/account/delete", true, true, &Service::delete_account},
  };
  return table;
}

namespace {

Reply envelope_for(const Failure& f) {
  json error = f.extra.is_object() ? f.extra : json::object();
  error["code"] = f.code;
  return Reply{f.status, json{{"ok", false}, {"error", std::move(error)}}};
}

// A body read before the service's lock is taken, so that no request holds the lock while its
// body is scanned or parsed. Refused bodies are answered only after the token is checked.
Result<json> read_body(const Route& route, const std::string& text) {
  if (!route.body) return json::object();
  if (text.size() > route.max_body) return fail(413, "too_large");
  json body;
  // Nesting is refused before anything is built from the text.
  if (!nested_deeper_than(text, kMaxJsonDepth)) {
    body = json::parse(text, nullptr, /*allow_exceptions=*/false);
  }
  if (!body.is_object()) {
    Failure f = bad_request();
    f.extra["field"] = "body";
    return f;
  }
  return body;
}

}  // namespace

Reply Service::handle(const Route& route, const Request& req) noexcept {
  try {
    Result<json> body = read_body(route, req.body);
    commits_.waiting();
    std::unique_lock lock(mutex_);
    commits_.entered();
    commits_.join();
    Reply reply = respond(route, req, body, lock);
    if (!lock.owns_lock()) lock.lock();  // a handler that threw while hashing
    // A request that failed by itself keeps its own answer (a full disk, say).
    if (auto kept = commits_.leave(lock); !kept && reply.status < 500) {
      return envelope_for(kept.error());
    }
    return reply;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nuvrel-server: request failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "nuvrel-server: request failed\n");
  }
  return envelope_for(internal_error());
}

Reply Service::respond(const Route& route, const Request& req, const Result<json>& body,
                       std::unique_lock<std::mutex>& lock) {
  try {
    std::optional<Auth> auth;
    if (route.token) {
      auto a = authenticate(req.authorization);
      if (!a) return envelope_for(a.error());
      auth = std::move(*a);
    }
    if (!body) return envelope_for(body.error());
    Call call{req, *body, auth ? &*auth : nullptr, &lock};
    auto result = (this->*route.handler)(call);
    if (!result) return envelope_for(result.error());
    return Reply{200, json{{"ok", true}, {"data", std::move(*result)}}};
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nuvrel-server: request failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "nuvrel-server: request failed\n");
  }
  return envelope_for(internal_error());
}

std::int64_t Service::now_ms() const {
  if (config_.clock) return config_.clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Service::iso_now() const { return iso_time(now_ms()); }

std::string iso_time(std::int64_t ms) {
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return buf;
}

std::string Service::link_url(const std::string& path, const std::string& token) const {
  return config_.public_origin + path + "?token=" + token;
}

std::string Service::backup_code_form(std::string_view typed) {
  std::string out;
  for (char ch : to_lower_ascii(typed)) {
    if (ch != '-' && ch != ' ') out.push_back(ch);
  }
  return out;
}

Result<Auth> Service::authenticate(const std::string& authorization) {
  constexpr std::string_view prefix = "Bearer ";
  if (authorization.size() != prefix.size() + 47 || authorization.rfind(prefix, 0) != 0) {
    return fail(401, "unauthorized");
  }
  std::string token = authorization.substr(prefix.size());
  NV_TRY(row,
         db_->one("SELECT t.account_id, t.device_id, d.last_seen_at, t.last_used_ms, t.created_at "
                  "FROM tokens t "
                  "JOIN devices d ON d.id = t.device_id JOIN accounts a ON a.id = t.account_id "
                  "WHERE t.token_hash = ? AND d.revoked = 0 AND a.suspended = 0",
                  {token_hash(token)}));
  if (!row) return fail(401, "unauthorized");
  Auth auth{row->integer(0), row->text(1), token_hash(token)};
  std::int64_t idle = now_ms() - row->integer(3);
  // Use keeps a token from going idle, but not beyond its lifetime from the sign-in that made it.
  bool too_old = row->text(4) < iso_time(now_ms() - config_.token_lifetime_ms);
  if (idle > config_.token_idle_ms || too_old) {
    NV_CHECK(db_->exec("DELETE FROM tokens WHERE token_hash = ?", {auth.token_hash}));
    return fail(401, "unauthorized");
  }
  // Use is recorded coarsely (a minute, or a tenth of the idle limit if that is shorter), so that
  // reads do not each cost a write.
  if (idle > std::min<std::int64_t>(60'000, config_.token_idle_ms / 10)) {
    NV_CHECK(db_->exec("UPDATE tokens SET last_used_ms = ? WHERE token_hash = ?",
                       {now_ms(), auth.token_hash}));
  }
  // Device "last seen" is kept to the minute; it is shown in the device list.
  std::string now = iso_now();
  if (row->text(2).substr(0, 16) != now.substr(0, 16)) {
    NV_CHECK(db_->exec("UPDATE devices SET last_seen_at = ? WHERE id = ?", {now, auth.device_id}));
  }
  return auth;
}

namespace {
const Columns<Account>& account_columns() {
  static const Columns<Account> columns = {
      {"id", &Account::id},
      {"user_id", &Account::user_id},
      {"email", &Account::email},
      {"email_norm", &Account::email_norm},
      {"locale", &Account::locale},
      {"auth_hash", &Account::auth_hash},
      {"kdf_salt", &Account::kdf_salt},
      {"kdf_memory", &Account::kdf_memory},
      {"kdf_iterations", &Account::kdf_iterations},
      {"kdf_parallelism", &Account::kdf_parallelism},
      {"wrapped_vault_key", &Account::wrapped_vault_key},
      {"wrap_iv", &Account::wrap_iv},
      {"wrap_tag", &Account::wrap_tag},
      {"email_verified", &Account::email_verified},
      {"suspended", &Account::suspended},
      {"is_admin", &Account::is_admin},
      {"revision", &Account::revision},
      {"feed_floor", &Account::feed_floor},
      {"date_locale", &Account::date_locale},
      {"autosave_logins", &Account::autosave_logins},
      {"autosave_cards", &Account::autosave_cards},
      {"totp_secret", &Account::totp_secret},
      {"totp_pending", &Account::totp_pending},
      {"totp_last_step", &Account::totp_last_step},
      {"email_fallback", &Account::email_fallback},
      {"recovery_set_at", &Account::recovery_set_at},
      {"recovery_email", &Account::recovery_email},
  };
  return columns;
}
}  // namespace

Result<Account> Service::account_by_id(std::int64_t id) {
  NV_TRY(row, db_->one(account_columns().select("accounts", "WHERE id = ?"), {id}));
  if (!row) return fail(401, "unauthorized");
  return account_columns().read(*row);
}

Result<std::optional<Account>> Service::account_by_email(const std::string& email_norm) {
  NV_TRY(row, db_->one(account_columns().select("accounts", "WHERE email_norm = ?"), {email_norm}));
  if (!row) return std::optional<Account>{};
  return std::optional<Account>{account_columns().read(*row)};
}

namespace {
// Runs `work` with the service's lock released and a place at the gate; nullopt when the gate
// turned the caller away.
template <class Work>
auto outside_lock(const Call& c, HashGate& gate, const std::function<void()>& before, Work work)
    -> std::optional<decltype(work())> {
  std::unique_lock<std::mutex>& lock = *c.lock;
  lock.unlock();
  std::optional<decltype(work())> out;
  if (auto pass = gate.enter(c.auth ? c.auth->account_id : 0)) {
    if (before) before();
    out = work();
  }
  lock.lock();
  return out;
}
}  // namespace

Result<std::string> Service::hash_unlocked(const Call& c, const std::string& secret) {
  // Those queued behind wait for the commit, not for the hash.
  commits_.settle();
  auto hash = outside_lock(c, hash_gate_, config_.before_hash,
                           [&] { return slow_hash(secret, config_.hash_cost); });
  if (!hash) return fail(429, "rate_limited");
  if (!*hash) return internal_error();
  NV_CHECK(still_signed_in(c));
  return **hash;
}

Result<bool> Service::verify_unlocked(const Call& c, const std::string& stored,
                                      const std::string& secret) {
  commits_.settle();
  auto matched =
      outside_lock(c, hash_gate_, config_.before_hash, [&] { return slow_verify(stored, secret); });
  if (!matched) return fail(429, "rate_limited");
  NV_CHECK(still_signed_in(c));
  return *matched;
}

Status Service::still_signed_in(const Call& c) {
  if (!c.auth) return ok();
  NV_TRY(row, db_->one("SELECT 1 FROM tokens WHERE token_hash = ?", {c.auth->token_hash}));
  if (!row) return fail(401, "unauthorized");
  return ok();
}

Status Service::check_password(const Call& c, const Account& account,
                               const std::string& auth_hash) {
  // Wrong passwords are limited, and so is the hashing that even right ones cost. Both are
  // counted before the hash, while the lock is held, so that requests at once cannot pass them.
  std::string key = "password:" + std::to_string(account.id);
  std::string work = "hashing:" + std::to_string(account.id);
  if (limiter_.blocked(key, now_ms()) || work_limiter_.blocked(work, now_ms())) {
    return fail(429, "rate_limited");
  }
  limiter_.failure(key, now_ms());
  work_limiter_.failure(work, now_ms());
  auto matched = verify_unlocked(c, account.auth_hash, auth_hash);
  if (!matched || *matched) limiter_.forgive(key);
  if (!matched) {
    work_limiter_.forgive(work);  // turned away before any work
    return matched.error();
  }
  if (!*matched) return fail(403, "wrong_password");
  return ok();
}

Status Service::check_code_body(const Account& account, const json& body,
                                const char* rate_key_prefix) {
  Fields f(body);
  bool has_code = f.has("code"), has_backup = f.has("backupCode");
  if (has_code == has_backup) {
    f.reject(has_code ? "backupCode" : "code");
    return f.error();
  }
  std::string code = has_code ? f.text("code", 6, 6) : f.text("backupCode", 64);
  if (!f.ok()) return f.error();
  std::string key = std::string(rate_key_prefix) + std::to_string(account.id);
  if (limiter_.blocked(key, now_ms())) return fail(429, "rate_limited");
  NV_TRY(matched, match_code(account, has_code, code));
  if (matched) return ok();
  limiter_.failure(key, now_ms());
  return fail(400, "invalid_code");
}

Result<bool> Service::match_code(const Account& account, bool totp, const std::string& value) {
  if (!account.totp_secret) return false;
  auto secret = base32_decode(*account.totp_secret);
  if (!secret) return false;
  if (totp) {
    auto step = totp_match(*secret, value, now_ms() / 1000, account.totp_last_step);
    if (!step) return false;
    NV_CHECK(db_->exec("UPDATE accounts SET totp_last_step = ? WHERE id = ?", {*step, account.id}));
    return true;
  }
  NV_CHECK(db_->exec("DELETE FROM backup_codes WHERE account_id = ? AND code_hash = ?",
                     {account.id, keyed_hash(code_key_, backup_code_form(value))}));
  return db_->changes() == 1;
}

Result<std::filesystem::path> Service::send_mail(const std::string& to, const std::string& subject,
                                                 const std::string& body) {
  if (config_.outbox_dir.empty()) return fail(503, "mailer_not_configured");
  return outbox_.send(to, subject, body);
}

Result<std::string> Service::new_mail_link(std::int64_t account_id, const std::string& purpose,
                                           const std::string& payload, std::int64_t ttl_ms) {
  std::string token = new_token("");
  NV_CHECK(db_->exec("DELETE FROM mail_links WHERE expires_at < ?", {now_ms()}));
  NV_CHECK(
      db_->exec("INSERT INTO mail_links (token_hash, account_id, purpose, payload, expires_at) "
                "VALUES (?, ?, ?, ?, ?)",
                {token_hash(token), account_id, purpose, payload, now_ms() + ttl_ms}));
  return token;
}

Result<std::string> Service::follow_link(const std::string& purpose,
                                         const std::string& token) noexcept {
  try {
    std::lock_guard lock(mutex_);
    // Rare enough to commit on its own: its answer then needs no batch to wait for.
    commits_.settle();
    NV_TRY(tx, Transaction::begin(*db_));
    NV_TRY(row, db_->one("SELECT account_id, payload, expires_at FROM mail_links "
                         "WHERE token_hash = ? AND purpose = ?",
                         {token_hash(token), purpose}));
    if (!row || row->integer(2) < now_ms()) return fail(404, "not_found");
    NV_CHECK(db_->exec("DELETE FROM mail_links WHERE token_hash = ?", {token_hash(token)}));
    std::string message;
    if (purpose == "confirm") {
      NV_CHECK(db_->exec("UPDATE accounts SET email_verified = 1 WHERE id = ?", {row->integer(0)}));
      message = "Your e-mail address is confirmed. You can now sign in.";
    } else {
      NV_CHECK(db_->exec("UPDATE accounts SET recovery_email = ? WHERE id = ?",
                         {row->text(1), row->integer(0)}));
      message = "Your recovery e-mail address is confirmed.";
    }
    NV_CHECK(tx->commit());
    return message;
  } catch (...) {
    return internal_error();
  }
}

}  // namespace nuvrel::server
