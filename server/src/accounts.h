// An account's row as the handlers read it.
#pragma once

#include "db.h"
#include "result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace nuvrel::server {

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

// 401 "unauthorized" when there is none: the account of a token that was just checked is gone.
Result<Account> account_by_id(Db& db, std::int64_t id);
Result<std::optional<Account>> account_by_email(Db& db, const std::string& email_norm);

}  // namespace nuvrel::server
