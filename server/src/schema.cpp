/*
 * Holds the database schema as an ordered list of SQL scripts and brings a database up to the
 * newest one. SQLite's user_version, which is 0 in a fresh file, records how many scripts have
 * been applied, so migrate runs just those from that index on. An upgrade that stops halfway
 * resumes at the first script that didn't finish. The admin command calls migrate each time, right
 * after opening the database; one that is already up to date passes through unchanged.
 */
#include "schema.h"

#include "crypto.h"

#include <cstdio>
#include <string>
#include <vector>

namespace nuvrel::server {
namespace {

// Append new migrations; never edit one that has shipped.
const std::vector<std::string>& migrations() {
  // A script's position is its identity: a database at user_version 2 starts at list[2], so
  // inserting, removing or reordering entries would make existing databases skip or repeat one. In
  // the first script, the ciphertext columns of items may be NULL, while version may not, because
  // a deleted item's row stays and version_after_save counts on from it. SQLite uses the partial
  // index of the second only for queries whose WHERE clause implies deleted = 1. The third fills
  // last_used_ms at once, as the default of 0 would read as 1970; strftime gives seconds, hence
  // the factor 1000.
  static const std::vector<std::string> list = {
      // 1: accounts, devices, sign-in, vault, unlock methods, sharing.
      R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL,
  email_norm TEXT NOT NULL UNIQUE,
  locale TEXT NOT NULL,
  auth_hash TEXT NOT NULL,
  kdf_salt TEXT NOT NULL,
  kdf_memory INTEGER NOT NULL,
  kdf_iterations INTEGER NOT NULL,
  kdf_parallelism INTEGER NOT NULL,
  wrapped_vault_key TEXT,
  wrap_iv TEXT,
  wrap_tag TEXT,
  email_verified INTEGER NOT NULL DEFAULT 0,
  suspended INTEGER NOT NULL DEFAULT 0,
  is_admin INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  revision INTEGER NOT NULL DEFAULT 0,
  feed_floor INTEGER NOT NULL DEFAULT 0,
  date_locale TEXT NOT NULL DEFAULT 'ar-IQ',
  autosave_logins INTEGER NOT NULL DEFAULT 0,
  autosave_cards INTEGER NOT NULL DEFAULT 0,
  totp_secret TEXT,
  totp_pending TEXT,
  totp_last_step INTEGER NOT NULL DEFAULT 0,
  email_fallback INTEGER NOT NULL DEFAULT 0,
  recovery_wrapped_vault_key TEXT,
  recovery_wrap_iv TEXT,
  recovery_wrap_tag TEXT,
  recovery_auth_hash TEXT,
  recovery_set_at TEXT,
  recovery_email TEXT
);
CREATE TABLE mail_links (
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  purpose TEXT NOT NULL,
  payload TEXT NOT NULL DEFAULT '',
  expires_at INTEGER NOT NULL
);
CREATE TABLE devices (
  id TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  platform TEXT NOT NULL,
  created_at TEXT NOT NULL,
  last_seen_at TEXT,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE tokens (
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL
);
CREATE TABLE tickets (
  ticket_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id TEXT,
  device_name TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  email_code_hash TEXT,
  email_codes_sent INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE backup_codes (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  PRIMARY KEY (account_id, code_hash)
);
CREATE TABLE pins (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  pin_auth_hash TEXT NOT NULL,
  server_share TEXT NOT NULL,
  failures INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (account_id, device_id)
);
CREATE TABLE hellos (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  server_share TEXT NOT NULL,
  PRIMARY KEY (account_id, device_id)
);
CREATE TABLE items (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  ciphertext TEXT, iv TEXT, tag TEXT,
  encrypted_name TEXT, name_iv TEXT, name_tag TEXT,
  version INTEGER NOT NULL,
  revision INTEGER NOT NULL,
  updated_at TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (account_id, id)
);
CREATE INDEX items_feed ON items (account_id, revision);
CREATE TABLE folders (
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  ciphertext TEXT NOT NULL, iv TEXT NOT NULL, tag TEXT NOT NULL,
  version INTEGER NOT NULL
);
CREATE TABLE sharing_keys (
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  public_key TEXT NOT NULL,
  encrypted_private_key TEXT NOT NULL,
  private_key_iv TEXT NOT NULL,
  private_key_tag TEXT NOT NULL
);
CREATE TABLE collections (
  id TEXT PRIMARY KEY,
  encrypted_name TEXT NOT NULL, name_iv TEXT NOT NULL, name_tag TEXT NOT NULL,
  key_version INTEGER NOT NULL,
  owner_account_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE members (
  collection_id TEXT NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  permission TEXT NOT NULL,
  seal_key_version INTEGER NOT NULL,
  ephemeral_public_key TEXT NOT NULL,
  key_iv TEXT NOT NULL,
  sealed_key TEXT NOT NULL,
  key_tag TEXT NOT NULL,
  PRIMARY KEY (collection_id, account_id)
);
CREATE TABLE shared_items (
  collection_id TEXT NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  ciphertext TEXT, iv TEXT, tag TEXT,
  encrypted_name TEXT, name_iv TEXT, name_tag TEXT,
  key_version INTEGER NOT NULL,
  version INTEGER NOT NULL,
  updated_at TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (collection_id, id)
);
)sql",
      // 2: every save looks for expired tombstones; only tombstones should be read for it.
      R"sql(
CREATE INDEX items_tombstones ON items (account_id, updated_at, revision) WHERE deleted = 1;
)sql",
      // 3: device tokens expire after a time unused. Tokens issued before count from now.
      R"sql(
ALTER TABLE tokens ADD COLUMN last_used_ms INTEGER NOT NULL DEFAULT 0;
UPDATE tokens SET last_used_ms = CAST(strftime('%s', 'now') AS INTEGER) * 1000;
)sql",
  };
  return list;
}

}  // namespace

Status migrate(Db& db) {
  NV_TRY(row, db.one("PRAGMA user_version"));
  std::int64_t applied = row ? row->integer(0) : 0;
  const auto& list = migrations();
  // A number above the list's size means that scripts unknown to this build have run, so the
  // tables may not be what its queries expect. With three scripts, 4 is refused here, while 3 is
  // current and skips the loop.
  if (applied > static_cast<std::int64_t>(list.size())) {
    std::fprintf(stderr, "nuvrel-server: the database was made by a newer server (schema %lld)\n",
                 static_cast<long long>(applied));
    return internal_error();
  }
  for (auto n = static_cast<std::size_t>(applied); n < list.size(); ++n) {
    // Each script gets its own transaction, which also covers the new user_version, as SQLite
    // treats that as part of the database's content. Scripts that finished earlier stay applied
    // when a later one fails.
    NV_TRY(tx, Transaction::begin(db));
    NV_CHECK(db.script(list[n]));
    // The first script runs once in a database's life, so the key is drawn once and then kept;
    // drawing another would change the salts that depend on it. It has to follow the script, which
    // creates the meta table, and it shares the transaction, so a database at version 1 has its
    // key.
    if (n == 0) {
      // The key behind the stable decoy salts of unknown addresses.
      NV_CHECK(db.exec("INSERT INTO meta (key, value) VALUES ('decoy_key', ?)",
                       {base64_encode(random_bytes(32))}));
    }
    NV_CHECK(db.script("PRAGMA user_version = " + std::to_string(n + 1)));
    NV_CHECK(tx->commit());
  }
  return ok();
}

}  // namespace nuvrel::server
