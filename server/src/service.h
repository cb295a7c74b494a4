// The service itself, independent of the HTTP library: a table of routes, each a handler over the
// service's context. One mutex serialises requests; every write runs in one transaction, and
// requests that queue for the mutex share one commit (see GroupCommit).
#pragma once

#include "accounts.h"
#include "context.h"
#include "validate.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nuvrel::server {

struct Reply {
  int status = 200;
  json body;
};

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

  const Config& config() const { return ctx.config; }
  // Set once before serving, when the bound port is known.
  void set_public_origin(std::string origin) { ctx.config.public_origin = std::move(origin); }

  // Sign-in family and vault-key record.
  Result<json> prelogin(const Call&);
  Result<json> login(const Call&);
  Result<json> login_second_factor(const Call&);
  Result<json> login_email_code(const Call&);
  Result<json> signup(const Call&);
  Result<json> logout(const Call&);
  Result<json> vault_key(const Call&);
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

 private:
  Service(Config config, std::unique_ptr<Db> db, Bytes code_key, std::string dummy_hash);
  Result<json> issue_session(const Account& account, const std::optional<std::string>& device_id,
                             const std::string& device_name);
  Result<std::string> resolve_device(std::int64_t account_id,
                                     const std::optional<std::string>& wanted,
                                     const std::string& name);
  Reply respond(const Route& route, const Request& req, const Result<json>& body,
                std::unique_lock<std::mutex>& lock);

  std::unique_ptr<Db> db_;
  std::unique_ptr<Checkpointer> checkpointer_;  // none: SQLite checkpoints inside commits
  std::mutex mutex_;

 public:
  Context ctx;  // under mutex_
};

}  // namespace nuvrel::server
