// The service's halves of PIN and authenticator unlock: per (account, device) server shares,
// released only to the signed-in device and, for the PIN, only for the right `pinAuth`.
#include "handlers.h"
#include "secrets.h"
#include "validate.h"

namespace nuvrel::server {
Result<json> pin_setup(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string auth_hash = f.base64("authHash", 32);
  std::string pin_auth = f.base64("pinAuth", 32);
  if (!f.ok()) return f.error();
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  const char* exists = "SELECT 1 FROM pins WHERE account_id = ? AND device_id = ?";
  NV_TRY(before, ctx.db.one(exists, {account.id, c.auth->device_id}));
  if (before) return fail(409, "pin_exists");
  NV_CHECK(check_password(ctx, c, account, auth_hash));
  NV_TRY(verifier, hash_unlocked(ctx, c, pin_auth));
  // Asked again: another request may have set a PIN while the hashes ran.
  NV_TRY(existing, ctx.db.one(exists, {account.id, c.auth->device_id}));
  if (existing) return fail(409, "pin_exists");
  std::string share = base64_encode(random_bytes(32));
  NV_CHECK(ctx.db.exec(
      "INSERT INTO pins (account_id, device_id, pin_auth_hash, server_share) VALUES (?, ?, ?, ?)",
      {account.id, c.auth->device_id, verifier, share}));
  return json{{"serverShare", share}};
}

Result<json> pin_unlock(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string pin_auth = f.base64("pinAuth", 32);
  if (!f.ok()) return f.error();
  NV_TRY(share, check_pin(ctx, c, c.auth->account_id, c.auth->device_id, pin_auth, 403));
  return json{{"serverShare", share}};
}

Result<json> pin_disable(Context& ctx, const Call& c) {
  NV_CHECK(ctx.db.exec("DELETE FROM pins WHERE account_id = ? AND device_id = ?",
                       {c.auth->account_id, c.auth->device_id}));
  return json::object();
}

Result<json> hello_setup(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string auth_hash = f.base64("authHash", 32);
  if (!f.ok()) return f.error();
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  NV_CHECK(check_password(ctx, c, account, auth_hash));
  // A new setup replaces the earlier share: the device made a new key and record.
  std::string share = base64_encode(random_bytes(32));
  NV_CHECK(ctx.db.exec(
      "INSERT INTO hellos (account_id, device_id, server_share) VALUES (?, ?, ?) "
      "ON CONFLICT (account_id, device_id) DO UPDATE SET server_share = excluded.server_share",
      {account.id, c.auth->device_id, share}));
  return json{{"serverShare", share}};
}

Result<json> hello_unlock(Context& ctx, const Call& c) {
  NV_TRY(row, ctx.db.one("SELECT server_share FROM hellos WHERE account_id = ? AND device_id = ?",
                         {c.auth->account_id, c.auth->device_id}));
  if (!row) return fail(410, "gone");
  return json{{"serverShare", row->text(0)}};
}

Result<json> hello_disable(Context& ctx, const Call& c) {
  NV_CHECK(ctx.db.exec("DELETE FROM hellos WHERE account_id = ? AND device_id = ?",
                       {c.auth->account_id, c.auth->device_id}));
  return json::object();
}

}  // namespace nuvrel::server
