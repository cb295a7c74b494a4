// The own vault: items with per-item versions, the account-wide revision and its change feed,
// and the sealed folder list.
#include "accounts.h"
#include "columns.h"
#include "handlers.h"
#include "item_version.h"
#include "shapes.h"
#include "tombstones.h"
#include "validate.h"

namespace nuvrel::server {
namespace {

// One row of items, live or tombstone. In a tombstone the six sealed columns are NULL, so code
// must look at deleted before it uses them.
struct StoredItem {
  std::string id, ciphertext, iv, tag, encrypted_name, name_iv, name_tag;
  std::int64_t version = 0, revision = 0;
  std::string updated_at;
  bool deleted = false;
};

// The same table serves to build the SELECT and to read its rows, which keeps the two in step. It
// is built once, on the first call.
const Columns<StoredItem>& item_columns() {
  static const Columns<StoredItem> columns = {
      {"id", &StoredItem::id},
      {"ciphertext", &StoredItem::ciphertext},
      {"iv", &StoredItem::iv},
      {"tag", &StoredItem::tag},
      {"encrypted_name", &StoredItem::encrypted_name},
      {"name_iv", &StoredItem::name_iv},
      {"name_tag", &StoredItem::name_tag},
      {"version", &StoredItem::version},
      {"revision", &StoredItem::revision},
      {"updated_at", &StoredItem::updated_at},
      {"deleted", &StoredItem::deleted},
  };
  return columns;
}

json item_record(const StoredItem& i) {
  return {{"id", i.id},
          {"ciphertext", i.ciphertext},
          {"iv", i.iv},
          {"tag", i.tag},
          {"encryptedName", i.encrypted_name},
          {"nameIv", i.name_iv},
          {"nameTag", i.name_tag},
          {"version", i.version},
          {"revision", i.revision},
          {"updatedAt", i.updated_at}};
}

// Gives a feed entry: a tombstone becomes a short record marked deleted, a live item the same
// record that the listing uses, with no deleted key.
json change(const StoredItem& i) {
  if (i.deleted) {
    return {{"id", i.id}, {"version", i.version}, {"revision", i.revision}, {"deleted", true}};
  }
  return item_record(i);
}

// Reads the deleted flag along with the version because a tombstone keeps its row and goes on
// counting versions.
Result<std::optional<StoredVersion>> item_version(Db& db, std::int64_t account_id,
                                                  const std::string& id) {
  NV_TRY(row, db.one("SELECT version, deleted FROM items WHERE account_id = ? AND id = ?",
                     {account_id, id}));
  return stored_version(row);
}

// Every write of an item moves the account's revision on, which orders the change feed.
Result<std::int64_t> next_revision(Db& db, const Account& account) {
  // Relies on the caller having read the account inside its open transaction; with an older copy
  // two writes could take the same revision, and a client could miss one of them. From 41 the next
  // write gets 42.
  std::int64_t revision = account.revision + 1;
  NV_CHECK(db.exec("UPDATE accounts SET revision = ? WHERE id = ?", {revision, account.id}));
  return revision;
}

// And drops the tombstones past their retention while it is at it.
Status purge_expired(Context& ctx, std::int64_t account_id) {
  // The cutoff is compared with updated_at in SQL as text, so both must use the same time format
  // for the order to hold.
  return purge_tombstones(ctx.db, account_id,
                          iso_time(ctx.now_ms() - ctx.config.tombstone_retention_ms));
}

}  // namespace

Result<json> list_items(Context& ctx, const Call& c) {
  // The account is read before the rows, so the revision answered is never newer than the list it
  // comes with. A client can hand that revision to sync as its starting point.
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  NV_TRY(rows, ctx.db.all(item_columns().select(
                              "items", "WHERE account_id = ? AND deleted = 0 ORDER BY revision"),
                          {account.id}));
  json items = json::array();
  for (const auto& r : rows) items.push_back(item_record(item_columns().read(r)));
  return json{{"items", std::move(items)}, {"revision", account.revision}};
}

Result<json> sync(Context& ctx, const Call& c) {
  NV_TRY(since, query_integer(c.req.query, "since"));
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  // Behind the retained feed, or ahead of it (a store from before the account was replaced):
  // only a full listing can bring the client back.
  if (since < account.feed_floor || since > account.revision) {
    return json{{"changes", json::array()},
                {"revision", account.revision},
                {"more", false},
                {"reset", true}};
  }
  // One row more than the page is requested, purely to learn whether anything follows. With a page
  // of 2, since 5 and revisions 6, 7 and 8, row 8 is dropped, the answer says more with revision
  // 7, and the next call with since 7 begins at 8.
  int page = ctx.config.feed_page_size;
  NV_TRY(rows, ctx.db.all(item_columns().select("items",
                                                "WHERE account_id = ? AND revision > ? "
                                                "ORDER BY revision LIMIT ?"),
                          {account.id, since, page + 1}));
  bool more = rows.size() > static_cast<std::size_t>(page);
  if (more) rows.pop_back();
  json changes = json::array();
  // On the last page the client may jump to the account's revision, even when no rows came back.
  // On a cut page it must stop at the last item sent, or the next call would skip the rest.
  std::int64_t reached = account.revision;
  for (const auto& r : rows) {
    StoredItem item = item_columns().read(r);
    changes.push_back(change(item));
    if (more) reached = item.revision;
  }
  return json{
      {"changes", std::move(changes)}, {"revision", reached}, {"more", more}, {"reset", false}};
}

Result<json> put_item(Context& ctx, const Call& c) {
  // The path and body are checked before the transaction begins, so a malformed request never
  // opens one.
  NV_TRY(id, path_uuid(c.req.captures.at(0), "id"));
  Fields f(c.body);
  SealedItem item = read_sealed_item(f);
  std::int64_t base = f.integer("baseVersion", 0, kMaxSafeInteger);
  if (!f.ok()) return f.error();

  // Begun before the account and version are read, so that the checks and the writes that depend
  // on them belong to one transaction.
  NV_TRY(tx, Transaction::begin(ctx.db));
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  NV_TRY(before, item_version(ctx.db, account.id, id));
  NV_TRY(version, version_after_save(before, base));
  NV_TRY(revision, next_revision(ctx.db, account));
  std::string now = ctx.iso_now();
  // Inserts a new id or overwrites the row it already has. The update must set deleted back to 0,
  // or saving over a tombstone would leave the item hidden from the listing.
  NV_CHECK(ctx.db.exec(
      "INSERT INTO items (account_id, id, ciphertext, iv, tag, encrypted_name, name_iv, name_tag, "
      "version, revision, updated_at, deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0) "
      "ON CONFLICT (account_id, id) DO UPDATE SET ciphertext = excluded.ciphertext, "
      "iv = excluded.iv, tag = excluded.tag, encrypted_name = excluded.encrypted_name, "
      "name_iv = excluded.name_iv, name_tag = excluded.name_tag, version = excluded.version, "
      "revision = excluded.revision, updated_at = excluded.updated_at, deleted = 0",
      {account.id, id, item.ciphertext, item.iv, item.tag, item.name, item.name_iv, item.name_tag,
       version, revision, now}));
  // Cannot touch the item just saved, since the purge only deletes rows with deleted = 1.
  NV_CHECK(purge_expired(ctx, account.id));
  // The answer is built from the row as stored. This comes before the commit, so a failed read
  // returns an error with nothing committed.
  NV_TRY(stored, ctx.db.one(item_columns().select("items", "WHERE account_id = ? AND id = ?"),
                            {account.id, id}));
  if (!stored) return internal_error();
  json record = item_record(item_columns().read(*stored));
  NV_CHECK(tx->commit());
  return json{{"item", std::move(record)}};
}

Result<json> delete_item(Context& ctx, const Call& c) {
  NV_TRY(id, path_uuid(c.req.captures.at(0), "id"));
  NV_TRY(base, query_integer(c.req.query, "baseVersion"));
  NV_TRY(tx, Transaction::begin(ctx.db));
  NV_TRY(account, account_by_id(ctx.db, c.auth->account_id));
  NV_TRY(stored, item_version(ctx.db, account.id, id));
  // Runs before next_revision, so a refused delete returns without moving the account's revision.
  NV_TRY(version, version_after_delete(stored, base));
  NV_TRY(revision, next_revision(ctx.db, account));
  // The tombstone keeps only what the feed needs.
  NV_CHECK(ctx.db.exec(
      "UPDATE items SET ciphertext = NULL, iv = NULL, tag = NULL, encrypted_name = NULL, "
      "name_iv = NULL, name_tag = NULL, version = ?, revision = ?, updated_at = ?, deleted = 1 "
      "WHERE account_id = ? AND id = ?",
      {version, revision, ctx.iso_now(), account.id, id}));
  // The new tombstone holds the account's highest revision, so the purge, which deletes up to the
  // newest expired revision, spares it unless it is itself past the cutoff.
  NV_CHECK(purge_expired(ctx, account.id));
  NV_CHECK(tx->commit());
  return json{{"deleted", true}, {"version", version}, {"revision", revision}};
}

namespace {
// Answers with the sealed folder list, or with a null folders value when the account has never
// saved one. Both folder handlers use it, so reading and saving give the same shape.
Result<json> folder_answer(Db& db, std::int64_t account_id) {
  NV_TRY(row, db.one("SELECT ciphertext, iv, tag, version FROM folders WHERE account_id = ?",
                     {account_id}));
  if (!row) return json{{"folders", nullptr}};
  return json{{"folders",
               {{"ciphertext", row->text(0)},
                {"iv", row->text(1)},
                {"tag", row->text(2)},
                {"version", row->integer(3)}}}};
}
}  // namespace

Result<json> get_folders(Context& ctx, const Call& c) {
  return folder_answer(ctx.db, c.auth->account_id);
}

// Replaces the whole folder list under a version of its own. It does not move the account's
// revision, so sync does not report the change; clients see it through get_folders.
Result<json> put_folders(Context& ctx, const Call& c) {
  Fields f(c.body);
  std::string ciphertext = f.base64("ciphertext");
  std::string iv = f.base64("iv", 12);
  std::string tag = f.base64("tag", 16);
  std::int64_t base = f.integer("baseVersion", 0, kMaxSafeInteger);
  if (!f.ok()) return f.error();
  NV_TRY(tx, Transaction::begin(ctx.db));
  std::int64_t account_id = c.auth->account_id;
  NV_TRY(row, ctx.db.one("SELECT version FROM folders WHERE account_id = ?", {account_id}));
  // No row counts as version 0, so the first save must send baseVersion 0 and stores version 1.
  std::int64_t current = row ? row->integer(0) : 0;
  // Two devices may both start from version 3: the first save stores 4, and the second, still
  // sending 3, gets the conflict instead of overwriting the first.
  if (current != base) return fail(409, "version_conflict");
  NV_CHECK(ctx.db.exec(
      "INSERT INTO folders (account_id, ciphertext, iv, tag, version) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT (account_id) DO UPDATE SET ciphertext = excluded.ciphertext, iv = excluded.iv, "
      "tag = excluded.tag, version = excluded.version",
      {account_id, ciphertext, iv, tag, current + 1}));
  // Read inside the transaction, so the answer shows this save and not a later one.
  NV_TRY(answer, folder_answer(ctx.db, account_id));
  NV_CHECK(tx->commit());
  return answer;
}

}  // namespace nuvrel::server
