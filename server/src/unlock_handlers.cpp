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
  NV_CHECK(check_password(account, auth_hash));
  NV_TRY(existing, db_->one("SELECT 1 FROM pins WHERE account_id = ? AND device_id = ?",
                            {account.id, c.auth->device_id}));
  if (existing) return fail(409, "pin_exists");
  auto verifier = slow_hash(pin_auth, config_.hash_cost);
  if (!verifier) return internal_error();
  std::string share = base64_encode(random_bytes(32));
  NV_TRY(tx, Transaction::begin(*db_));
  NV_CHECK(db_->exec(
      "INSERT INTO pins (account_id, device_id, pin_auth_hash, server_share) VALUES (?, ?, ?, ?)",
      {account.id, c.auth->device_id, *verifier, share}));
  NV_CHECK(tx->commit());
  return json{{"serverShare", share}};
}

Result<json> Service::pin_unlock(const Call& c) {
  Fields f(c.body);
  std::string pin_auth = f.base64("pinAuth", 32);
  if (!f.ok()) return f.error();
  NV_TRY(tx, Transaction::begin(*db_));
  NV_TRY(pin, db_->one("SELECT pin_auth_hash, server_share, failures FROM pins "
                       "WHERE account_id = ? AND device_id = ?",
                       {c.auth->account_id, c.auth->device_id}));
  if (!pin) return fail(403, "pin_locked");
  if (!slow_verify(pin->text(0), pin_auth)) {
    // Five wrong tries in a row, here or as a second sign-in step, turn the PIN off.
    std::int64_t failures = pin->integer(2) + 1;
    if (failures >= kPinTries) {
      NV_CHECK(db_->exec("DELETE FROM pins WHERE account_id = ? AND device_id = ?",
                         {c.auth->account_id, c.auth->device_id}));
      NV_CHECK(tx->commit());
      return fail(403, "pin_locked");
    }
    NV_CHECK(db_->exec("UPDATE pins SET failures = ? WHERE account_id = ? AND device_id = ?",
                       {failures, c.auth->account_id, c.auth->device_id}));
    NV_CHECK(tx->commit());
    Failure wrong = fail(403, "invalid_pin");
    wrong.extra["attemptsLeft"] = kPinTries - failures;
    return wrong;
  }
  NV_CHECK(db_->exec("UPDATE pins SET failures = 0 WHERE account_id = ? AND device_id = ?",
                     {c.auth->account_id, c.auth->device_id}));
  NV_CHECK(tx->commit());
  return json{{"serverShare", pin->text(1)}};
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
  NV_CHECK(check_password(account, auth_hash));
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
