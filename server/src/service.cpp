#include "service.h"

#include "handlers.h"
#include "mail_links.h"
#include "schema.h"
#include "shapes.h"
#include "validate.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace nuvrel::server {

Service::Service(Config config, std::unique_ptr<Db> db, Bytes code_key, std::string dummy_hash)
    : db_(std::move(db)),
      ctx_(std::move(config), *db_, std::move(code_key), std::move(dummy_hash)) {}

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
  auto dummy = slow_hash(base64_encode(random_bytes(32)), config.hash_cost);
  if (!dummy) return internal_error();
  std::unique_ptr<Service> service(
      new Service(std::move(config), std::move(db), std::move(*decoded), std::move(*dummy)));
  if (auto checkpointer = Checkpointer::start(*service->db_, service->ctx_.config.db_path)) {
    service->checkpointer_ = std::move(*checkpointer);
  }
  return service;
}

const std::vector<Route>& Service::routes() {
  // Ids in paths are matched loosely here and checked by the handlers, so that a malformed id
  // gets the error envelope rather than the library's bare 404.
  static const std::vector<Route> table = {
      {"POST", "/api/desktop/prelogin", false, true, prelogin},
      {"POST", "/api/desktop/login", false, true, login},
      {"POST", "/api/desktop/login/2fa", false, true, login_second_factor},
      {"POST", "/api/desktop/login/2fa/email", false, true, login_email_code},
      {"POST", "/api/desktop/signup", false, true, signup},
      {"POST", "/api/desktop/logout", true, true, logout},
      {"GET", "/api/auth/vault-key", true, false, vault_key},
      {"GET", "/api/vault/items", true, false, list_items},
      {"GET", "/api/vault/sync", true, false, sync},
      {"PUT", "/api/vault/items/([^/]*)", true, true, put_item, kTwoBlobBody},
      {"DELETE", "/api/vault/items/([^/]*)", true, false, delete_item},
      {"GET", "/api/vault/folders", true, false, get_folders},
      {"PUT", "/api/vault/folders", true, true, put_folders, kOneBlobBody},
      {"POST", "/api/pin/setup", true, true, pin_setup},
      {"POST", "/api/pin/unlock", true, true, pin_unlock},
      {"DELETE", "/api/pin", true, false, pin_disable},
      {"POST", "/api/desktop/hello/setup", true, true, hello_setup},
      {"POST", "/api/desktop/hello/unlock", true, true, hello_unlock},
      {"DELETE", "/api/desktop/hello", true, false, hello_disable},
      {"GET", "/api/desktop/shared", true, false, shared},
      {"PUT", "/api/collections/([^/]*)/items/([^/]*)", true, true, put_shared_item, kTwoBlobBody},
      {"DELETE", "/api/collections/([^/]*)/items/([^/]*)", true, false, delete_shared_item},
      {"GET", "/api/account/recovery", true, false, recovery_status},
      {"POST", "/api/account/recovery-key", true, true, save_recovery_key},
      {"POST", "/api/account/recovery-email", true, true, set_recovery_email},
      {"GET", "/api/account/2fa", true, false, two_factor_status},
      {"POST", "/api/account/2fa/totp/setup", true, true, totp_setup},
      {"POST", "/api/account/2fa/totp/confirm", true, true, totp_confirm},
      {"POST", "/api/account/2fa/disable", true, true, two_factor_disable},
      {"POST", "/api/account/2fa/email-code", true, true, email_fallback},
      {"GET", "/api/devices", true, false, list_devices},
      {"DELETE", "/api/devices/([^/]*)", true, false, revoke_device},
      {"GET", "/api/account/preferences", true, false, get_preferences},
      {"POST", "/api/account/preferences", true, true, set_preferences},
      {"GET", "/api/account/auto-save", true, false, get_auto_save},
      {"POST", "/api/account/auto-save", true, true, set_auto_save},
      {"POST", "/api/account/delete", true, true, delete_account},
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
  if (!body.is_object()) return bad_field("body");
  return body;
}

Result<Auth> authenticate(Context& ctx, const std::string& authorization) {
  constexpr std::string_view prefix = "Bearer ";
  if (authorization.size() != prefix.size() + 47 || authorization.rfind(prefix, 0) != 0) {
    return fail(401, "unauthorized");
  }
  std::string token = authorization.substr(prefix.size());
  NV_TRY(row, ctx.db.one(
                  "SELECT t.account_id, t.device_id, d.last_seen_at, t.last_used_ms, t.created_at "
                  "FROM tokens t "
                  "JOIN devices d ON d.id = t.device_id JOIN accounts a ON a.id = t.account_id "
                  "WHERE t.token_hash = ? AND d.revoked = 0 AND a.suspended = 0",
                  {token_hash(token)}));
  if (!row) return fail(401, "unauthorized");
  Auth auth{row->integer(0), row->text(1), token_hash(token)};
  std::int64_t idle = ctx.now_ms() - row->integer(3);
  // Use keeps a token from going idle, but not beyond its lifetime from the sign-in that made it.
  bool too_old = row->text(4) < iso_time(ctx.now_ms() - ctx.config.token_lifetime_ms);
  if (idle > ctx.config.token_idle_ms || too_old) {
    NV_CHECK(ctx.db.exec("DELETE FROM tokens WHERE token_hash = ?", {auth.token_hash}));
    return fail(401, "unauthorized");
  }
  // Use is recorded coarsely (a minute, or a tenth of the idle limit if that is shorter), so that
  // reads do not each cost a write.
  if (idle > std::min<std::int64_t>(60'000, ctx.config.token_idle_ms / 10)) {
    NV_CHECK(ctx.db.exec("UPDATE tokens SET last_used_ms = ? WHERE token_hash = ?",
                         {ctx.now_ms(), auth.token_hash}));
  }
  // Device "last seen" is kept to the minute; it is shown in the device list.
  std::string now = ctx.iso_now();
  if (row->text(2).substr(0, 16) != now.substr(0, 16)) {
    NV_CHECK(
        ctx.db.exec("UPDATE devices SET last_seen_at = ? WHERE id = ?", {now, auth.device_id}));
  }
  return auth;
}

}  // namespace

Reply Service::handle(const Route& route, const Request& req) noexcept {
  try {
    Result<json> body = read_body(route, req.body);
    ctx_.commits.waiting();
    std::unique_lock lock(mutex_);
    ctx_.commits.entered();
    ctx_.commits.join();
    Reply reply = respond(route, req, body, lock);
    if (!lock.owns_lock()) lock.lock();  // a handler that threw while hashing
    // A request that failed by itself keeps its own answer (a full disk, say).
    if (auto kept = ctx_.commits.leave(lock); !kept && reply.status < 500) {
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
      auto a = authenticate(ctx_, req.authorization);
      if (!a) return envelope_for(a.error());
      auth = std::move(*a);
    }
    if (!body) return envelope_for(body.error());
    Call call{req, *body, auth ? &*auth : nullptr, &lock};
    auto result = route.handler(ctx_, call);
    if (!result) return envelope_for(result.error());
    return Reply{200, json{{"ok", true}, {"data", std::move(*result)}}};
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nuvrel-server: request failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "nuvrel-server: request failed\n");
  }
  return envelope_for(internal_error());
}

Result<std::string> Service::follow_link(const std::string& purpose,
                                         const std::string& token) noexcept {
  try {
    std::lock_guard lock(mutex_);
    // Rare enough to commit on its own: its answer then needs no batch to wait for.
    ctx_.commits.settle();
    return nuvrel::server::follow_link(ctx_, purpose, token);
  } catch (...) {
    return internal_error();
  }
}

}  // namespace nuvrel::server
