#include "secrets.h"

#include "totp.h"
#include "validate.h"

#include <optional>

namespace nuvrel::server {
namespace {

constexpr int kPinTries = 5;

// Runs `work` with the service's lock released and a place at the gate; nullopt when the gate
// turned the caller away.
template <class Work>
auto outside_lock(Context& ctx, const Call& c, Work work) -> std::optional<decltype(work())> {
  // Those queued behind wait for the commit, not for the hash.
  ctx.commits.settle();
  std::unique_lock<std::mutex>& lock = *c.lock;
  lock.unlock();
  std::optional<decltype(work())> out;
  if (auto pass = ctx.hash_gate.enter(c.auth ? c.auth->account_id : 0)) {
    if (ctx.config.before_hash) ctx.config.before_hash();
    out = work();
  }
  lock.lock();
  return out;
}

// After the lock was left: a device signed out or revoked meanwhile goes no further.
Status still_signed_in(Context& ctx, const Call& c) {
  if (!c.auth) return ok();
  NV_TRY(row, ctx.db.one("SELECT 1 FROM tokens WHERE token_hash = ?", {c.auth->token_hash}));
  if (!row) return fail(401, "unauthorized");
  return ok();
}

}  // namespace

Result<std::string> hash_unlocked(Context& ctx, const Call& c, const std::string& secret) {
  auto hash = outside_lock(ctx, c, [&] { return slow_hash(secret, ctx.config.hash_cost); });
  if (!hash) return fail(429, "rate_limited");
  if (!*hash) return internal_error();
  NV_CHECK(still_signed_in(ctx, c));
  return **hash;
}

Result<bool> verify_unlocked(Context& ctx, const Call& c, const std::string& stored,
                             const std::string& secret) {
  auto matched = outside_lock(ctx, c, [&] { return slow_verify(stored, secret); });
  if (!matched) return fail(429, "rate_limited");
  NV_CHECK(still_signed_in(ctx, c));
  return *matched;
}

Status check_password(Context& ctx, const Call& c, const Account& account,
                      const std::string& auth_hash) {
  // Wrong passwords are limited, and so is the hashing that even right ones cost. Both are
  // counted before the hash, while the lock is held, so that requests at once cannot pass them.
  std::string key = "password:" + std::to_string(account.id);
  std::string work = "hashing:" + std::to_string(account.id);
  std::int64_t now = ctx.now_ms();
  if (ctx.limiter.blocked(key, now) || ctx.work_limiter.blocked(work, now)) {
    return fail(429, "rate_limited");
  }
  ctx.limiter.failure(key, now);
  ctx.work_limiter.failure(work, now);
  auto matched = verify_unlocked(ctx, c, account.auth_hash, auth_hash);
  if (!matched || *matched) ctx.limiter.forgive(key);
  if (!matched) {
    ctx.work_limiter.forgive(work);  // turned away before any work
    return matched.error();
  }
  if (!*matched) return fail(403, "wrong_password");
  return ok();
}

Result<std::string> check_pin(Context& ctx, const Call& c, std::int64_t account_id,
                              const std::string& device_id, const std::string& pin_auth,
                              int wrong_status) {
  Db& db = ctx.db;
  const Params key{account_id, device_id};
  NV_TRY(pin, db.one("SELECT pin_auth_hash, failures FROM pins "
                     "WHERE account_id = ? AND device_id = ?",
                     key));
  if (!pin || pin->integer(1) >= kPinTries) return fail(403, "pin_locked");
  // Each try is counted, and committed, before its hash runs: tries at once cannot pass five.
  std::int64_t tries = pin->integer(1) + 1;
  std::string stored = pin->text(0);
  NV_CHECK(db.exec("UPDATE pins SET failures = failures + 1 WHERE account_id = ? AND device_id = ?",
                   key));
  auto matched = verify_unlocked(ctx, c, stored, pin_auth);
  // Read again: the PIN may have been replaced, turned off or used meanwhile.
  NV_TRY(now, db.one("SELECT pin_auth_hash, server_share FROM pins "
                     "WHERE account_id = ? AND device_id = ?",
                     key));
  if (!now || now->text(0) != stored) return fail(403, "pin_locked");
  if (!matched) {
    // Turned away before the hash: the try did not happen.
    NV_CHECK(
        db.exec("UPDATE pins SET failures = failures - 1 "
                "WHERE account_id = ? AND device_id = ? AND failures > 0",
                key));
    return matched.error();
  }
  if (*matched) {
    NV_CHECK(db.exec("UPDATE pins SET failures = 0 WHERE account_id = ? AND device_id = ?", key));
    return now->text(1);
  }
  // Five wrong tries in a row, at unlock or as a second sign-in step, turn the PIN off.
  if (tries >= kPinTries) {
    NV_CHECK(db.exec("DELETE FROM pins WHERE account_id = ? AND device_id = ?", key));
    return fail(403, "pin_locked");
  }
  Failure wrong = fail(wrong_status, "invalid_pin");
  wrong.extra["attemptsLeft"] = kPinTries - tries;
  return wrong;
}

Status check_code_body(Context& ctx, const Account& account, const json& body,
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
  if (ctx.limiter.blocked(key, ctx.now_ms())) return fail(429, "rate_limited");
  NV_TRY(matched, match_code(ctx, account, has_code, code));
  if (matched) return ok();
  ctx.limiter.failure(key, ctx.now_ms());
  return fail(400, "invalid_code");
}

Result<bool> match_code(Context& ctx, const Account& account, bool totp, const std::string& value) {
  if (!account.totp_secret) return false;
  auto secret = base32_decode(*account.totp_secret);
  if (!secret) return false;
  if (totp) {
    auto step = totp_match(*secret, value, ctx.now_ms() / 1000, account.totp_last_step);
    if (!step) return false;
    NV_CHECK(
        ctx.db.exec("UPDATE accounts SET totp_last_step = ? WHERE id = ?", {*step, account.id}));
    return true;
  }
  NV_CHECK(ctx.db.exec("DELETE FROM backup_codes WHERE account_id = ? AND code_hash = ?",
                       {account.id, keyed_hash(ctx.code_key, backup_code_form(value))}));
  return ctx.db.changes() == 1;
}

std::string backup_code_form(std::string_view typed) {
  std::string out;
  for (char ch : to_lower_ascii(typed)) {
    if (ch != '-' && ch != ' ') out.push_back(ch);
  }
  return out;
}

}  // namespace nuvrel::server
