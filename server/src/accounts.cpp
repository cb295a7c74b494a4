/*
 * Loads whole account rows and turns them into Account values. Both lookups build their SELECT and
 * decode the row through one shared column table, so the query and the reader work from the same
 * list. They differ in how a missing row is reported.
 */
#include "accounts.h"

#include "columns.h"

namespace nuvrel::server {
namespace {

const Columns<Account>& account_columns() {
  // Built once, on the first call. A field added to Account must be listed here too, or it keeps
  // its default value after a load.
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

Result<Account> account_by_id(Db& db, std::int64_t id) {
  NV_TRY(row, db.one(account_columns().select("accounts", "WHERE id = ?"), {id}));
  if (!row) return fail(401, "unauthorized");
  return account_columns().read(*row);
}

// Matches email_norm as given, so the caller must trim and lowercase the address first, as login
// and prelogin do. No match is a normal answer here: an empty optional, not a failure.
Result<std::optional<Account>> account_by_email(Db& db, const std::string& email_norm) {
  NV_TRY(row, db.one(account_columns().select("accounts", "WHERE email_norm = ?"), {email_norm}));
  if (!row) return std::optional<Account>{};
  return std::optional<Account>{account_columns().read(*row)};
}

}  // namespace nuvrel::server
