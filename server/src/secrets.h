// Checks of what a user proves to know: the password (its `authHash`), a device's PIN, an
// authenticator or backup code. The slow hashes run with the service's lock released, behind the
// hash gate, so that one account's hashing cannot stall everybody else's requests.
#pragma once

#include "accounts.h"
#include "context.h"

#include <string>
#include <string_view>

namespace nuvrel::server {

// Password hashing with the service's lock released meanwhile. Only outside a transaction;
// anything read before must be read again after. 429 when too many hashes are running and
// waiting already, or one of the signed-in account's is; 401 when the caller's device was signed
// out or revoked meanwhile.
Result<std::string> hash_unlocked(Context& ctx, const Call& c, const std::string& secret);
Result<bool> verify_unlocked(Context& ctx, const Call& c, const std::string& stored,
                             const std::string& secret);

// Checks `authHash` against the stored verifier, outside the lock (same conditions as above);
// "wrong_password", or 429 when rate limited.
Status check_password(Context& ctx, const Call& c, const Account& account,
                      const std::string& auth_hash);

// Checks a PIN's `pinAuth` for the device and answers the device's server share. Five wrong
// tries in a row turn the PIN off ("pin_locked"); a wrong one answers `wrong_status`
// "invalid_pin" with `attemptsLeft`. Runs the hash outside the lock: only outside a transaction.
Result<std::string> check_pin(Context& ctx, const Call& c, std::int64_t account_id,
                              const std::string& device_id, const std::string& pin_auth,
                              int wrong_status);

// Checks a {code} or {backupCode} body (a used backup code is spent; call inside the write's
// transaction). "invalid_code" when wrong.
Status check_code_body(Context& ctx, const Account& account, const json& body,
                       const char* rate_key_prefix);
// True when `value` is a current authenticator code (`totp`) or an unspent backup code, which
// it then spends. Always false while two-step verification is off.
Result<bool> match_code(Context& ctx, const Account& account, bool totp, const std::string& value);
// Backup codes are compared without case, spaces or hyphens.
std::string backup_code_form(std::string_view typed);

}  // namespace nuvrel::server
