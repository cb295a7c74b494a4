/*
 * Runs one administrative command, chosen by name, against the database. run_admin looks the
 * handler up in the commands() table, opens a single transaction, passes the handler a Command and
 * commits only if it succeeded. Handlers resolve e-mail addresses and collection ids to existing
 * rows first, through account_id and collection_id, while field errors gather in the shared Fields
 * reader until f.ok() is tested. Seals for members go through read_seal and must carry the
 * collection's key version before they are stored.
 */
#include "admin.h"

#include "crypto.h"
#include "shapes.h"
#include "tombstones.h"
#include "validate.h"

#include <map>
#include <set>

namespace nuvrel::server {
namespace {

// Turns the address under `key` into an account's row id. It is trimmed and lowercased because
// sign-up stores email_norm in lowercase. The f.ok() test also covers fields the caller read from
// `f` earlier, so their errors are returned before the lookup.
Result<std::int64_t> account_id(Db& db, Fields& f, const char* key = "email") {
  std::string email = f.text(key, 254);
  if (!f.ok()) return f.error();
  NV_TRY(row,
         db.one("SELECT id FROM accounts WHERE email_norm = ?", {to_lower_ascii(trim(email))}));
  if (!row) return fail(404, "no_such_account");
  return row->integer(0);
}

// Ids are compared as text in SQL, so a single letter case is accepted. is_uuid runs first, which
// makes index 14 valid: after groups of 8 and 4 characters and two hyphens (8+1+4+1 = 14) comes
// the version digit.
bool is_uuid_v4_lower(const std::string& s) {
  return is_uuid(s) && to_lower_ascii(s) == s && s[14] == '4';
}

// Returns an id that has the right form and names an existing collection. A malformed id is a
// field error, an unknown one a 404, so callers can go on without testing for the collection
// again.
Result<std::string> collection_id(Db& db, Fields& f) {
  std::string id = f.text("collectionId", 36);
  if (f.ok() && !is_uuid_v4_lower(id)) f.reject("collectionId");
  if (!f.ok()) return f.error();
  NV_TRY(row, db.one("SELECT 1 FROM collections WHERE id = ?", {id}));
  if (!row) return fail(404, "no_such_collection");
  return id;
}

struct Seal {
  std::int64_t key_version = 0;
  std::string ephemeral, iv, sealed, tag;
};

// A null pointer stands for an absent "seal" and gets the same 400 as a value that is not an
// object. The base64 fields are read with fixed lengths; their content is not examined.
Result<Seal> read_seal(const nlohmann::json* v) {
  if (!v || !v->is_object()) return fail(400, "bad_request");
  Fields f(*v);
  Seal s;
  s.key_version = f.integer("keyVersion", 0, kMaxSafeInteger);
  s.ephemeral = f.base64("ephemeralPublicKey", 65);
  s.iv = f.base64("keyIv", 12);
  s.sealed = f.base64("sealedKey", 32);
  s.tag = f.base64("keyTag", 16);
  if (!f.ok()) {
    Failure e = f.error();
    // The nested reader knows only its own field names, so the path is added here: a bad "keyIv"
    // is reported as "seal.keyIv".
    e.extra["field"] = "seal." + e.extra["field"].get<std::string>();
    return e;
  }
  return s;
}

// Inserts or overwrites: for an account that is already a member, the conflict clause replaces the
// permission and all seal columns together, so the pair keeps one row and no part of an old seal
// survives.
Status put_member(Db& db, const std::string& collection, std::int64_t account,
                  const std::string& permission, const Seal& seal) {
  return db.exec(
      "INSERT INTO members (collection_id, account_id, permission, seal_key_version, "
      "ephemeral_public_key, key_iv, sealed_key, key_tag) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (collection_id, account_id) DO UPDATE SET permission = excluded.permission, "
      "seal_key_version = excluded.seal_key_version, "
      "ephemeral_public_key = excluded.ephemeral_public_key, key_iv = excluded.key_iv, "
      "sealed_key = excluded.sealed_key, key_tag = excluded.key_tag",
      {collection, account, permission, seal.key_version, seal.ephemeral, seal.iv, seal.sealed,
       seal.tag});
}

// Adds one {email, permission, seal} member; the seal must carry the collection's key version.
Status add_member(Db& db, const std::string& collection, std::int64_t key_version,
                  const nlohmann::json& member) {
  if (!member.is_object()) return bad_request();
  Fields f(member);
  // The account is resolved before the permission is read, so an unknown address answers 404 even
  // when the permission is wrong too.
  NV_TRY(account, account_id(db, f));
  std::string permission = f.one_of("permission", {"READ", "EDIT", "MANAGE"});
  if (!f.ok()) return f.error();
  NV_TRY(seal, read_seal(member.contains("seal") ? &member.at("seal") : nullptr));
  // With the collection at version 3, a seal made for version 2 or 4 is refused, because it would
  // hand the member a key other than the current one.
  if (seal.key_version != key_version) return fail(409, "stale_key");
  return put_member(db, collection, account, permission, seal);
}

// What each command is handed: the database, its arguments (also as a reader of their fields)
// and the time that stamps new records.
struct Command {
  // These are references to objects owned by run_admin or its caller. A Command must not be kept
  // after the handler returns.
  Db& db;
  const nlohmann::json& args;
  Fields& f;
  const std::string& now_iso;
};

Result<nlohmann::json> verify_email(const Command& c) {
  Db& db = c.db;
  Fields& f = c.f;
  NV_TRY(id, account_id(db, f));
  NV_CHECK(db.exec("UPDATE accounts SET email_verified = 1 WHERE id = ?", {id}));
  return nlohmann::json::object();
}

Result<nlohmann::json> suspend(const Command& c) {
  Db& db = c.db;
  Fields& f = c.f;
  NV_TRY(id, account_id(db, f));
  // The flag defaults to true: a request with just the e-mail suspends, and lifting a suspension
  // needs an explicit false. Lifting it does not bring back deleted tokens, so the user has to
  // sign in again.
  bool on = f.opt_boolean("suspended").value_or(true);
  if (!f.ok()) return f.error();
  NV_CHECK(db.exec("UPDATE accounts SET suspended = ? WHERE id = ?", {on, id}));
  // A suspended account is signed out everywhere at once.
  if (on) {
    NV_CHECK(db.exec("DELETE FROM tokens WHERE account_id = ?", {id}));
  }
  return nlohmann::json::object();
}

Result<nlohmann::json> set_admin(const Command& c) {
  Db& db = c.db;
  Fields& f = c.f;
  NV_TRY(id, account_id(db, f));
  // Also defaults to true; taking the role away needs an explicit "admin": false.
  bool on = f.opt_boolean("admin").value_or(true);
  if (!f.ok()) return f.error();
  NV_CHECK(db.exec("UPDATE accounts SET is_admin = ? WHERE id = ?", {on, id}));
  return nlohmann::json::object();
}

Result<nlohmann::json> compact_feed(const Command& c) {
  Db& db = c.db;
  Fields& f = c.f;
  NV_TRY(id, account_id(db, f));
  NV_CHECK(purge_tombstones(db, id, "9999"));
  return nlohmann::json::object();
}

Result<nlohmann::json> set_keys(const Command& c) {
  Db& db = c.db;
  Fields& f = c.f;
  NV_TRY(id, account_id(db, f));
  std::string pub = f.base64("publicKey");
  std::string priv = f.base64("encryptedPrivateKey");
  std::string iv = f.base64("privateKeyIv", 12);
  std::string tag = f.base64("privateKeyTag", 16);
  // Unlike the IV and tag, the two keys are read without a length, so emptiness is checked here.
  // The public key is named first when both are empty.
  if (f.ok() && (pub.empty() || priv.empty()))
    f.reject(pub.empty() ? "publicKey" : "encryptedPrivateKey");
  if (!f.ok()) return f.error();
  // One row per account: a second call replaces both halves of the key pair with their IV and tag
  // in one statement, so halves of different pairs never mix.
  NV_CHECK(
      db.exec("INSERT INTO sharing_keys (account_id, public_key, encrypted_private_key, "
              "private_key_iv, private_key_tag) VALUES (?, ?, ?, ?, ?) ON CONFLICT (account_id) DO "
              "UPDATE SET public_key = excluded.public_key, encrypted_private_key = "
              "excluded.encrypted_private_key, private_key_iv = excluded.private_key_iv, "
              "private_key_tag = excluded.private_key_tag",
              {id, pub, priv, iv, tag}));
  return nlohmann::json::object();
}

Result<nlohmann::json> create_collection(const Command& c) {
  Db& db = c.db;
  Fields& f = c.f;
  const nlohmann::json& args = c.args;
  const std::string& now_iso = c.now_iso;
  // The caller may choose the id; otherwise one is generated. Either way it must pass the same
  // form check, since collection_id would later refuse anything else.
  std::string id = f.opt_text("id", 36).value_or(uuid_v4());
  if (!is_uuid_v4_lower(id)) f.reject("id");
  std::string name = f.base64("encryptedName");
  std::string name_iv = f.base64("nameIv", 12);
  std::string name_tag = f.base64("nameTag", 16);
  std::int64_t key_version = f.integer("keyVersion", 0, kMaxSafeInteger);
  std::optional<std::int64_t> owner;
  // This fills owner_account_id only. The owner gets no row in members from it and must also be
  // listed in "members" to hold a seal.
  if (f.has("ownerEmail")) {
    NV_TRY(o, account_id(db, f, "ownerEmail"));
    owner = o;
  }
  auto members = args.find("members");
  // The array must be present but may be empty, which creates a collection without members.
  if (members == args.end() || !members->is_array()) f.reject("members");
  if (!f.ok()) return f.error();
  NV_TRY(exists, db.one("SELECT 1 FROM collections WHERE id = ?", {id}));
  if (exists) return fail(409, "exists");
  NV_CHECK(
      db.exec("INSERT INTO collections (id, encrypted_name, name_iv, name_tag, key_version, "
              "owner_account_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
              {id, name, name_iv, name_tag, key_version, owner, now_iso}));
  // The first bad entry ends the command before run_admin commits, so a collection is not
  // committed with part of its member list.
  for (const auto& m : *members) NV_CHECK(add_member(db, id, key_version, m));
  return nlohmann::json{{"id", id}};
}

Result<nlohmann::json> add_member(const Command& c) {
  Db& db = c.db;
  Fields& f = c.f;
  const nlohmann::json& args = c.args;
  NV_TRY(id, collection_id(db, f));
  NV_TRY(row, db.one("SELECT key_version FROM collections WHERE id = ?", {id}));
  // collection_id has just found this row in the same transaction, so the 0 is only a fallback.
  // The whole argument object doubles as the member entry, which is why "collectionId" sits beside
  // "email", "permission" and "seal".
  NV_CHECK(add_member(db, id, row ? row->integer(0) : 0, args));
  return nlohmann::json::object();
}

// Moves a collection to a new key in one transaction: the name first, then a seal for each member,
// then the items passed along. Failures after the first UPDATE rely on run_admin not committing.
Result<nlohmann::json> replace_key(const Command& c) {
  Db& db = c.db;
  Fields& f = c.f;
  const nlohmann::json& args = c.args;
  const std::string& now_iso = c.now_iso;
  NV_TRY(id, collection_id(db, f));
  std::int64_t key_version = f.integer("keyVersion", 0, kMaxSafeInteger);
  // The name is sealed under the collection key, so a new key needs the name sealed anew.
  std::string name = f.base64("encryptedName");
  std::string name_iv = f.base64("nameIv", 12);
  std::string name_tag = f.base64("nameTag", 16);
  auto seals = args.find("seals");
  if (seals == args.end() || !seals->is_array()) f.reject("seals");
  if (!f.ok()) return f.error();
  NV_TRY(current, db.one("SELECT key_version FROM collections WHERE id = ?", {id}));
  // The version must grow, though not by exactly one: from 4, both 5 and 9 are accepted, while 4
  // and 3 are refused. This also stops a repeated request from applying twice.
  if (!current || key_version <= current->integer(0)) return fail(409, "stale_key");
  NV_TRY(count, db.one("SELECT COUNT(*) FROM members WHERE collection_id = ?", {id}));
  // Every member needs a seal of the new key, or would be left with a key that no longer
  // writes.
  if (!count || count->integer(0) != static_cast<std::int64_t>(seals->size())) {
    return fail(400, "seals_must_cover_members");
  }
  NV_CHECK(db.exec(
      "UPDATE collections SET key_version = ?, encrypted_name = ?, name_iv = ?, name_tag = ? "
      "WHERE id = ?",
      {key_version, name, name_iv, name_tag, id}));
  // Accounts sealed so far. Together with the count above and the membership check below it proves
  // full coverage: with members A, B and C, the list A, A, B has the right length but fails at the
  // second A.
  std::set<std::int64_t> sealed;
  for (const auto& entry : *seals) {
    if (!entry.is_object()) return bad_request();
    Fields e(entry);
    NV_TRY(account, account_id(db, e));
    if (!sealed.insert(account).second) return fail(400, "seals_must_cover_members");
    NV_TRY(seal, read_seal(entry.contains("seal") ? &entry.at("seal") : nullptr));
    if (seal.key_version != key_version) return fail(409, "stale_key");
    NV_CHECK(
        db.exec("UPDATE members SET seal_key_version = ?, ephemeral_public_key = ?, key_iv = ?, "
                "sealed_key = ?, key_tag = ? WHERE collection_id = ? AND account_id = ?",
                {seal.key_version, seal.ephemeral, seal.iv, seal.sealed, seal.tag, id, account}));
    // No row changed means the account exists but does not belong to this collection. Without this
    // check an outsider's seal could fill the place of a real member's in the count.
    if (db.changes() != 1) return fail(404, "not_a_member");
  }
  // Items sealed again under the new key, as the website does when it replaces a key. Their
  // version moves on, so clients holding the old form see a change.
  auto items = args.find("items");
  if (items != args.end()) {
    if (!items->is_array()) return bad_request();
    for (const auto& item : *items) {
      if (!item.is_object()) return bad_request();
      Fields i(item);
      std::string item_id = i.text("id", 36);
      // Hides the set of accounts of the same name, which is no longer needed at this point.
      SealedItem sealed = read_sealed_item(i);
      if (!i.ok()) return i.error();
      // Each item is stamped with the collection's new key version. The collection id in the WHERE
      // clause keeps the command from rewriting items of other collections.
      NV_CHECK(db.exec(
          "UPDATE shared_items SET ciphertext = ?, iv = ?, tag = ?, encrypted_name = ?, "
          "name_iv = ?, name_tag = ?, key_version = ?, version = version + 1, updated_at = ? "
          "WHERE collection_id = ? AND id = ? AND deleted = 0",
          {sealed.ciphertext, sealed.iv, sealed.tag, sealed.name, sealed.name_iv, sealed.name_tag,
           key_version, now_iso, id, to_lower_ascii(item_id)}));
      // An unknown id, a deleted item and an item of another collection all end here, and the
      // whole key replacement fails with them.
      if (db.changes() != 1) return fail(404, "no_such_item");
    }
  }
  return nlohmann::json::object();
}

// Both name a member of a collection, which must be one.
Result<nlohmann::json> change_member(const Command& c, bool remove) {
  Db& db = c.db;
  Fields& f = c.f;
  NV_TRY(id, collection_id(db, f));
  NV_TRY(account, account_id(db, f));
  if (remove) {
    NV_CHECK(
        db.exec("DELETE FROM members WHERE collection_id = ? AND account_id = ?", {id, account}));
  } else {
    std::string permission = f.one_of("permission", {"READ", "EDIT", "MANAGE"});
    if (!f.ok()) return f.error();
    // Only the permission changes; the member's seal stays as it is, so no new key material is
    // needed.
    NV_CHECK(
        db.exec("UPDATE members SET permission = ? WHERE collection_id = ? AND "
                "account_id = ?",
                {permission, id, account}));
  }
  // Must directly follow the DELETE or UPDATE, as it reads the row count of the last write. SQLite
  // counts matched rows even when the value is the same, so setting READ on a READ member
  // succeeds.
  if (db.changes() != 1) return fail(404, "not_a_member");
  return nlohmann::json::object();
}

// These two give change_member the one-argument signature that the command table requires.
Result<nlohmann::json> remove_member(const Command& c) { return change_member(c, true); }
Result<nlohmann::json> set_permission(const Command& c) { return change_member(c, false); }

using CommandFn = Result<nlohmann::json> (*)(const Command&);

// Maps command names to handlers and is built on first use. add_member has two overloads; the
// CommandFn type selects the one that takes a Command.
const std::map<std::string, CommandFn>& commands() {
  static const std::map<std::string, CommandFn> table = {
      {"verify-email", &verify_email},   {"suspend", &suspend},
      {"set-admin", &set_admin},         {"compact-feed", &compact_feed},
      {"set-keys", &set_keys},           {"create-collection", &create_collection},
      {"add-member", &add_member},       {"replace-key", &replace_key},
      {"remove-member", &remove_member}, {"set-permission", &set_permission},
  };
  return table;
}

}  // namespace

Result<nlohmann::json> run_admin(Db& db, const std::string& command, const nlohmann::json& args,
                                 const std::string& now_iso) {
  // Checked before the Fields reader is built, since the handlers also call find() on the
  // arguments as an object.
  if (!args.is_object()) return bad_request();
  auto found = commands().find(command);
  if (found == commands().end()) return fail(400, "unknown_command");
  NV_TRY(tx, Transaction::begin(db));
  Fields f(args);
  // A failing handler returns from here, so the commit below is not reached. Handlers therefore
  // write step by step and never commit themselves.
  NV_TRY(out, found->second(Command{db, args, f, now_iso}));
  NV_CHECK(tx->commit());
  return out;
}

}  // namespace nuvrel::server
