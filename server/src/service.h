// The service itself, independent of the HTTP library: a table of routes, each a method of
// Service that answers a Result with the `data` of the success envelope. One mutex serialises
// requests; every write runs in one transaction, and requests that queue for the mutex share one
// commit (see GroupCommit).
#pragma once

#include "crypto.h"
#include "db.h"
#include "group_commit.h"
#include "hash_gate.h"
#include "outbox.h"
#include "rate_limit.h"
#include "result.h"
#include "validate.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nuvrel::server {

using nlohmann::json;

struct Config {
  std::string db_path;
  std::filesystem::path outbox_dir;
  // Scheme, host and port that links in mails point to.
  std::string public_origin = "http://127.0.0.1:47613";
  HashCost hash_cost = HashCost::normal;
  int feed_page_size = 500;
  // Tombstones older than this leave the change feed; clients further behind get `reset`.
  std::int64_t tombstone_retention_ms = 90LL * 24 * 3600 * 1000;
  int max_failures = 10;
  std::int64_t failure_window_ms = 15LL * 60 * 1000;
  // A device token unused for this long stops working; the client then signs out.
  std::int64_t token_idle_ms = 30LL * 24 * 3600 * 1000;
  // And however much it is used, it stops working this long after the sign-in that made it.
  std::int64_t token_lifetime_ms = 30LL * 24 * 3600 * 1000;
  // Password hashes (64 MiB each at the normal cost) running at once, and waiting beyond those;
  // sign-ups and sign-ins past both are answered 429 at once.
  int hashes_running = 2;
  int hashes_waiting = 16;
  // Password checks per signed-in account and failure window, right or wrong.
  int max_hashes_per_account = 30;
  // Called before each password hash that runs outside the service's lock; tests hold a request
  // there.
  std::function<void()> before_hash;
  // Milliseconds since the epoch; tests replace it to move time.
  std::function<std::int64_t()> clock;
};

struct Request {
  std::string method;
  std::vector<std::string> captures;  // groups of the route's pattern
  std::map<std::string, std::string> query;
  std::string body;
  std::string authorization;
  std::string remote;
};

struct Auth {
  std::int64_t account_id = 0;
  std::string device_id;
  std::string token_hash;
};

struct Call {
  const Request& req;
  const json& body;
  const Auth* auth;                    // set for routes that take a token
  std::unique_lock<std::mutex>* lock;  // the service's lock, held while the handler runs
};

struct Account {
  std::int64_t id = 0;
  std::string user_id, email, email_norm, locale, auth_hash;
  std::string kdf_salt;
  std::int64_t kdf_memory = 0, kdf_iterations = 0, kdf_parallelism = 0;
  std::optional<std::string> wrapped_vault_key, wrap_iv, wrap_tag;
  bool email_verified = false, suspended = false, is_admin = false;
  std::int64_t revision = 0, feed_floor = 0;
  std::string date_locale;
  bool autosave_logins = false, autosave_cards = false;
  std::optional<std::string> totp_secret, totp_pending;
  std::int64_t totp_last_step = 0;
  bool email_fallback = false;
  std::optional<std::string> recovery_set_at, recovery_email;
};

struct Reply {
  int status = 200;
  json body;
};

// ISO 8601 UTC with milliseconds, e.g. "2026-12-16T09:21:28.123Z"; sorts as text.
std::string iso_time(std::int64_t unix_ms);
// Drops tombstones last changed before `cutoff_iso` and raises the account's feed floor past them,
// so a client that has not seen them is told to reset.
Status purge_tombstones(Db& db, std::int64_t account_id, const std::string& cutoff_iso);
// Its two statements. Every save runs the first, so both must stay on the partial index of
// tombstones rather than walk the account's items.
extern const char* const kNewestExpiredTombstone;
extern const char* const kDropTombstones;

class Service;
using Handler = Result<json> (Service::*)(const Call&);

// What the largest valid body of a route needs, and no more: bodies of fixed-size fields, and
// those that carry one or two sealed blobs of at most kMaxBase64 characters each.
constexpr std::size_t kSmallBody = 16 * 1024;
constexpr std::size_t kOneBlobBody = kMaxBase64 + kSmallBody;
constexpr std::size_t kTwoBlobBody = 2 * kMaxBase64 + kSmallBody;
// No route takes more; a longer body is refused before it is read.
constexpr std::size_t kLargestBody = kTwoBlobBody;

struct Route {
  const char* method;
  const char* pattern;  // ECMAScript regex over the path
  bool token;
  bool body;
  Handler handler;
  std::size_t max_body = kSmallBody;
};

class Service {
 public:
  static Result<std::unique_ptr<Service>> open(Config config);
  static const std::vector<Route>& routes();

  // Runs one route: authentication, body parsing, the handler, and the envelope. Never throws.
  Reply handle(const Route& route, const Request& req) noexcept;
  // The page a mailed link opens: "confirm" (sign-up) or "recovery-email". Answers the text to
  // show, or a failure.
  Result<std::string> follow_link(const std::string& purpose, const std::string& token) noexcept;

  std::int64_t now_ms() const;
  Db& db() { return *db_; }
  const Config& config() const { return config_; }
  // Set once before serving, when the bound port is known.
  void set_public_origin(std::string origin) { config_.public_origin = std::move(origin); }

  // Sign-in family and vault-key record.
  Result<json> prelogin(const Call&);
  Result<json> login(const Call&);
  Result<json> login_second_factor(const Call&);
  Result<json> login_email_code(const Call&);
  Result<json> signup(const Call&);
  Result<json> logout(const Call&);
  Result<json> vault_key(const Call&);
  // Own vault.
  Result<json> list_items(const Call&);
  Result<json> sync(const Call&);
  Result<json> put_item(const Call&);
  Result<json> delete_item(const Call&);
  Result<json> get_folders(const Call&);
  Result<json> put_folders(const Call&);
  // PIN and authenticator.
  Result<json> pin_setup(const Call&);
  Result<json> pin_unlock(const Call&);
  Result<json> pin_disable(const Call&);
  Result<json> hello_setup(const Call&);
  Result<json> hello_unlock(const Call&);
  Result<json> hello_disable(const Call&);
  // Sharing.
  Result<json> shared(const Call&);
  Result<json> put_shared_item(const Call&);
  Result<json> delete_shared_item(const Call&);
  // Account functions.
  Result<json> recovery_status(const Call&);
  Result<json> save_recovery_key(const Call&);
  Result<json> set_recovery_email(const Call&);
  Result<json> two_factor_status(const Call&);
  Result<json> totp_setup(const Call&);
  Result<json> totp_confirm(const Call&);
  Result<json> two_factor_disable(const Call&);
  Result<json> email_fallback(const Call&);
  Result<json> list_devices(const Call&);
  Result<json> revoke_device(const Call&);
  Result<json> get_preferences(const Call&);
  Result<json> set_preferences(const Call&);
  Result<json> get_auto_save(const Call&);
  Result<json> set_auto_save(const Call&);
  Result<json> delete_account(const Call&);

  // Shared steps, used by several areas.
  Result<Account> account_by_id(std::int64_t id);
  Result<std::optional<Account>> account_by_email(const std::string& email_norm);
  // Checks `authHash` against the stored verifier, outside the lock (only outside a transaction;
  // read again what was read before); "wrong_password", or 429 when rate limited.
  Status check_password(const Call& c, const Account& account, const std::string& auth_hash);
  // Checks a PIN's `pinAuth` for the device and answers the device's server share. Five wrong
  // tries in a row turn the PIN off ("pin_locked"); a wrong one answers `wrong_status`
  // "invalid_pin" with `attemptsLeft`. Runs the hash outside the lock: only outside a transaction.
  Result<std::string> check_pin(const Call& c, std::int64_t account_id,
                                const std::string& device_id, const std::string& pin_auth,
                                int wrong_status);
  // Checks a {code} or {backupCode} body (a used backup code is spent; call inside the write's
  // transaction). "invalid_code" when wrong.
  Status check_code_body(const Account& account, const json& body, const char* rate_key_prefix);
  // True when `value` is a current authenticator code (`totp`) or an unspent backup code, which
  // it then spends. Always false while two-step verification is off.
  Result<bool> match_code(const Account& account, bool totp, const std::string& value);
  Result<std::filesystem::path> send_mail(const std::string& to, const std::string& subject,
                                          const std::string& body);
  Result<std::string> new_mail_link(std::int64_t account_id, const std::string& purpose,
                                    const std::string& payload, std::int64_t ttl_ms);
  std::string iso_now() const;
  std::string link_url(const std::string& path, const std::string& token) const;
  // Backup codes are compared without case, spaces or hyphens.
  static std::string backup_code_form(std::string_view typed);

 private:
  explicit Service(Config config, std::unique_ptr<Db> db);
  Result<Auth> authenticate(const std::string& authorization);
  Result<json> issue_session(const Account& account, const std::optional<std::string>& device_id,
                             const std::string& device_name);
  // Password hashing, with the service's lock released meanwhile so that other requests go on.
  // Only outside a transaction; anything read before must be read again after. 429 when too many
  // hashes are running and waiting already, or one of the signed-in account's is.
  Result<std::string> hash_unlocked(const Call& c, const std::string& secret);
  Result<bool> verify_unlocked(const Call& c, const std::string& stored, const std::string& secret);
  // After the lock was left: a device signed out or revoked meanwhile goes no further.
  Status still_signed_in(const Call& c);
  Result<std::string> resolve_device(std::int64_t account_id,
                                     const std::optional<std::string>& wanted,
                                     const std::string& name);

  Reply respond(const Route& route, const Request& req, const Result<json>& body,
                std::unique_lock<std::mutex>& lock);

  std::string dummy_hash_;  // verified against for unknown addresses, so timing tells nothing
  Config config_;
  std::unique_ptr<Db> db_;
  GroupCommit commits_;                         // under mutex_
  std::unique_ptr<Checkpointer> checkpointer_;  // none: SQLite checkpoints inside commits
  Outbox outbox_;
  RateLimiter limiter_;
  // Per client address, with a wider limit: many addresses tried from one place.
  RateLimiter address_limiter_;
  // Password checks of a signed-in account, right or wrong: each costs a slow hash.
  RateLimiter work_limiter_;
  Bytes code_key_;
  HashGate hash_gate_;
  std::mutex mutex_;
};

}  // namespace nuvrel::server
