// The service's halves of PIN and authenticator unlock: per (account, device) server shares,
// released only to the signed-in device and, for the PIN, only for the right `pinAuth`.
#include "service.h"
#include "validate.h"

namespace nuvrel::server {
namespace {
constexpr int kPinTries = 5;
}

Result<json> Service::pin_setup(const Call& c) {
  Fields f(c.body);
  std::string auth_hash = f.base64("authHash", 32);
  std::string pin_auth = f.base64("pinAuth", 32);
  if (!f.ok()) return f.error();
  NV_TRY(account, account_by_id(c.auth->account_id));
  const char* exists = "SELECT 1 FROM pins WHERE account_id = ? AND device_id = ?";
  NV_TRY(before, db_->one(exists, {account.id, c.auth->device_id}));
  if (before) return fail(409, "pin_exists");
  NV_CHECK(check_password(c, account, auth_hash));
  NV_TRY(verifier, hash_unlocked(c, pin_auth));
  // Asked again: another request may have set a PIN while the hashes ran.
  NV_TRY(existing, db_->one(exists, {account.id, c.auth->device_id}));
  if (existing) return fail(409, "pin_exists");
  std::string share = base64_encode(random_bytes(32));
  NV_CHECK(db_->exec(
      "INSERT INTO pins (account_id, device_id, pin_auth_hash, server_share) VALUES (?, ?, ?, ?)",
      {account.id, c.auth->device_id, verifier, share}));
  return json{{"serverShare", share}};
}

Result<std::string> Service::check_pin(const Call& c, std::int64_t account_id,
                                       const std::string& device_id, const std::string& pin_auth,
                                       int wrong_status) {
  const Params key{account_id, device_id};
  NV_TRY(pin, db_->one("SELECT pin_auth_hash, failures FROM pins "
                       "WHERE account_id = ? AND device_id = ?",
                       key));
  if (!pin || pin->integer(1) >= kPinTries) return fail(403, "pin_locked");
  // Each try is counted, and committed, before its hash runs: tries at once cannot pass five.
  std::int64_t tries = pin->integer(1) + 1;
  std::string stored = pin->text(0);
  NV_CHECK(db_->exec(
      "UPDATE pins SET failures = failures + 1 WHERE account_id = ? AND device_id = ?", key));
  auto matched = verify_unlocked(c, stored, pin_auth);
  // Read again: the PIN may have been replaced, turned off or used meanwhile.
  NV_TRY(now, db_->one("SELECT pin_auth_hash, server_share FROM pins "
                       "WHERE account_id = ? AND device_id = ?",
                       key));
  if (!now || now->text(0) != stored) return fail(403, "pin_locked");
  if (!matched) {
    // Turned away before the hash: the try did not happen.
    NV_CHECK(
        db_->exec("UPDATE pins SET failures = failures - 1 "
                  "WHERE account_id = ? AND device_id = ? AND failures > 0",
                  key));
    return matched.error();
  }
  if (*matched) {
    NV_CHECK(db_->exec("UPDATE pins SET failures = 0 WHERE account_id = ? AND device_id = ?", key));
    return now->text(1);
  }
  // Five wrong tries in a row, at unlock or as a second sign-in step, turn the PIN off.
  if (tries >= kPinTries) {
    NV_CHECK(db_->exec("DELETE FROM pins WHERE account_id = ? AND device_id = ?", key));
    return fail(403, "pin_locked");
  }
  Failure wrong = fail(wrong_status, "invalid_pin");
  wrong.extra["attemptsLeft"] = kPinTries - tries;
  return wrong;
}

Result<json> Service::pin_unlock(const Call& c) {
  Fields f(c.body);
  std::string pin_auth = f.base64("pinAuth", 32);
  if (!f.ok()) return f.error();
  NV_TRY(share, check_pin(c, c.auth->account_id, c.auth->device_id, pin_auth, 403));
  return json{{"serverShare", share}};
}

Result<json> Service::pin_disable(const Call& c) {
  NV_CHECK(db_->exec("DELETE FROM pins WHERE account_id = ? AND device_id = ?",
                     {c.auth->account_id, c.auth->device_id}));
  return json::object();
}

Result<json> Service::hello_setup(const Call& c) {
  Fields f(c.body);
  std::string auth_hash = f.base64("authHash", 32);
  if (!f.ok()) return f.error();
  NV_TRY(account, account_by_id(c.auth->account_id));
  NV_CHECK(check_password(c, account, auth_hash));
  // A new setup replaces the earlier share: the device made a new key and record.
  std::string share = base64_encode(random_bytes(32));
  NV_CHECK(db_->exec(
      "INSERT INTO hellos (account_id, device_id, server_share) VALUES (?, ?, ?) "
      "ON CONFLICT (account_id, device_id) DO UPDATE SET server_share = excluded.server_share",
      {account.id, c.auth->device_id, share}));
  return json{{"serverShare", share}};
}

Result<json> Service::hello_unlock(const Call& c) {
  NV_TRY(row, db_->one("SELECT server_share FROM hellos WHERE account_id = ? AND device_id = ?",
                       {c.auth->account_id, c.auth->device_id}));
  if (!row) return fail(410, "gone");
  return json{{"serverShare", row->text(0)}};
}

Result<json> Service::hello_disable(const Call& c) {
  NV_CHECK(db_->exec("DELETE FROM hellos WHERE account_id = ? AND device_id = ?",
                     {c.auth->account_id, c.auth->device_id}));
  return json::object();
}

}  // namespace nuvrel::server
