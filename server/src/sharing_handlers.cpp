// Shared collections as a member sees them: the listing with the member's seals, and item writes
// that honour permission, key version and item version.
#include "accounts.h"
#include "handlers.h"
#include "item_version.h"
#include "shapes.h"
#include "validate.h"

namespace nuvrel::server {
namespace {

// What a write needs to know of the caller's standing. `key_version` is the collection's current
// one, not the version the member's own seal was made for.
struct Membership {
  std::string permission;
  std::int64_t key_version = 0;
};

// A collection the caller is not a member of answers like one that does not exist.
Result<Membership> membership(Db& db, const std::string& collection_id, std::int64_t account_id) {
  NV_TRY(row, db.one("SELECT m.permission, c.key_version FROM members m "
                     "JOIN collections c ON c.id = m.collection_id "
                     "WHERE m.collection_id = ? AND m.account_id = ?",
                     {collection_id, account_id}));
  if (!row) return fail(404, "not_found");
  Membership m{row->text(0), row->integer(1)};
  // An allow list, so any other permission value is refused. Only the two writes come through
  // here; the listing does its own join and shows collections whatever the permission.
  if (m.permission != "EDIT" && m.permission != "MANAGE") return fail(403, "forbidden");
  return m;
}

// Deleted rows are read too, with their flag, so an item's version history survives its deletion.
// Call it inside the transaction of the write that relies on the answer.
Result<std::optional<StoredVersion>> shared_item_version(Db& db, const std::string& collection_id,
                                                         const std::string& id) {
  NV_TRY(row, db.one("SELECT version, deleted FROM shared_items WHERE collection_id = ? AND id = ?",
                     {collection_id, id}));
  return stored_version(row);
}

}  // namespace

// Several separate reads without a transaction. They agree with each other because the service's
// mutex is held throughout; releasing it midway could pair a collection with items from another
// moment.
Result<json> shared(Context& ctx, const Call& c) {
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  NV_TRY(keys, ctx.db.one("SELECT public_key, encrypted_private_key, private_key_iv, "
                          "private_key_tag FROM sharing_keys WHERE account_id = ?",
                          {account.id}));
  // `keys` stays null for an account with no row in sharing_keys; the collections are listed all
  // the same.
  json out{{"userId", account.user_id}, {"keys", nullptr}, {"collections", json::array()}};
  if (keys) {
    out["keys"] = {{"publicKey", keys->text(0)},
                   {"encryptedPrivateKey", keys->text(1)},
                   {"privateKeyIv", keys->text(2)},
                   {"privateKeyTag", keys->text(3)}};
  }
  // The key version is read twice on purpose: from the collection and from the member's seal. The
  // id breaks ties in `created_at`, which keeps the order stable.
  NV_TRY(cols, ctx.db.all("SELECT c.id, c.encrypted_name, c.name_iv, c.name_tag, c.key_version, "
                          "m.permission, m.seal_key_version, m.ephemeral_public_key, m.key_iv, "
                          "m.sealed_key, m.key_tag FROM members m JOIN collections c ON c.id = "
                          "m.collection_id WHERE m.account_id = ? ORDER BY c.created_at, c.id",
                          {account.id}));
  for (const auto& r : cols) {
    // Deleted items are left out, since their sealed columns are NULL. A client learns of a
    // deletion here only by the item's absence.
    NV_TRY(items, ctx.db.all("SELECT id, ciphertext, iv, tag, encrypted_name, name_iv, name_tag, "
                             "key_version, version, updated_at FROM shared_items "
                             "WHERE collection_id = ? AND deleted = 0 ORDER BY updated_at, id",
                             {r.text(0)}));
    json list = json::array();
    for (const auto& i : items) {
      list.push_back({{"id", i.text(0)},
                      {"ciphertext", i.text(1)},
                      {"iv", i.text(2)},
                      {"tag", i.text(3)},
                      {"encryptedName", i.text(4)},
                      {"nameIv", i.text(5)},
                      {"nameTag", i.text(6)},
                      {"keyVersion", i.integer(7)},
                      {"version", i.integer(8)},
                      {"updatedAt", i.text(9)}});
    }
    // Column numbers follow the SELECT above: 4 is the collection's key version, 6 the seal's.
    // Reordering that query means renumbering here.
    out["collections"].push_back({{"id", r.text(0)},
                                  {"encryptedName", r.text(1)},
                                  {"nameIv", r.text(2)},
                                  {"nameTag", r.text(3)},
                                  {"keyVersion", r.integer(4)},
                                  {"permission", r.text(5)},
                                  {"seal",
                                   {{"keyVersion", r.integer(6)},
                                    {"ephemeralPublicKey", r.text(7)},
                                    {"keyIv", r.text(8)},
                                    {"sealedKey", r.text(9)},
                                    {"keyTag", r.text(10)}}},
                                  {"items", std::move(list)}});
  }
  return out;
}

// Creates an item, replaces it or brings a deleted one back, all through one upsert.
Result<json> put_shared_item(Context& ctx, const Call& c) {
  NV_TRY(collection_id, path_uuid(c.req.captures.at(0), "collectionId"));
  NV_TRY(id, path_uuid(c.req.captures.at(1), "id"));
  Fields f(c.body);
  SealedItem item = read_sealed_item(f);
  std::int64_t key_version = f.integer("keyVersion", 0, kMaxSafeInteger);
  std::int64_t base = f.integer("baseVersion", 0, kMaxSafeInteger);
  if (!f.ok()) return f.error();

  // Begun before the checks, so that permission, key version and stored version are the ones the
  // write lands on. A refusal below returns before the commit.
  NV_TRY(tx, Transaction::begin(ctx.db));
  NV_TRY(member, membership(ctx.db, collection_id, c.auth->account_id));
  // Equality, not a minimum: with the collection at version 4, an item sealed under 3 is refused,
  // and so is one claiming 5. This comes before the item version check, so a client behind on both
  // hears "stale_key".
  if (key_version != member.key_version) return fail(409, "stale_key");
  NV_TRY(stored, shared_item_version(ctx.db, collection_id, id));
  NV_TRY(version, version_after_save(stored, base));
  // The sealed columns are replaced together, because a ciphertext opens only with its own IV and
  // tag. `deleted = 0` in the update is what revives a deleted row.
  NV_CHECK(ctx.db.exec(
      "INSERT INTO shared_items (collection_id, id, ciphertext, iv, tag, encrypted_name, "
      "name_iv, name_tag, key_version, version, updated_at, deleted) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0) ON CONFLICT (collection_id, id) DO UPDATE SET "
      "ciphertext = excluded.ciphertext, iv = excluded.iv, tag = excluded.tag, "
      "encrypted_name = excluded.encrypted_name, name_iv = excluded.name_iv, "
      "name_tag = excluded.name_tag, key_version = excluded.key_version, "
      "version = excluded.version, updated_at = excluded.updated_at, deleted = 0",
      {collection_id, id, item.ciphertext, item.iv, item.tag, item.name, item.name_iv,
       item.name_tag, key_version, version, ctx.iso_now()}));
  NV_CHECK(tx->commit());
  return json{{"version", version}};
}

// The base version comes from the query because this route takes no body. No key version is asked
// for, as nothing newly sealed is stored.
Result<json> delete_shared_item(Context& ctx, const Call& c) {
  NV_TRY(collection_id, path_uuid(c.req.captures.at(0), "collectionId"));
  NV_TRY(id, path_uuid(c.req.captures.at(1), "id"));
  NV_TRY(base, query_integer(c.req.query, "baseVersion"));
  NV_TRY(tx, Transaction::begin(ctx.db));
  // Called only for its refusals: 404 for a non-member, 403 without write permission.
  NV_TRY(member, membership(ctx.db, collection_id, c.auth->account_id));
  (void)member;
  NV_TRY(stored, shared_item_version(ctx.db, collection_id, id));
  NV_TRY(version, version_after_delete(stored, base));
  // The row stays as a marker: its sealed content is erased, but the id and new version remain for
  // later writes to be checked against.
  NV_CHECK(ctx.db.exec(
      "UPDATE shared_items SET ciphertext = NULL, iv = NULL, tag = NULL, encrypted_name = NULL, "
      "name_iv = NULL, name_tag = NULL, version = ?, updated_at = ?, deleted = 1 "
      "WHERE collection_id = ? AND id = ?",
      {version, ctx.iso_now(), collection_id, id}));
  NV_CHECK(tx->commit());
  return json{{"deleted", true}, {"version", version}};
}

}  // namespace nuvrel::server
