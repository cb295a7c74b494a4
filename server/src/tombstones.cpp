/*
 * Drops an account's expired tombstones by revision, after raising its feed floor to the newest of
 * them.
 */
#include "tombstones.h"

namespace nuvrel::server {

const char* const kNewestExpiredTombstone =
    "SELECT MAX(revision) FROM items WHERE account_id = ? AND deleted = 1 AND updated_at < ?";
const char* const kDropTombstones =
    "DELETE FROM items INDEXED BY items_tombstones "
    "WHERE account_id = ? AND deleted = 1 AND revision <= ?";

Status purge_tombstones(Db& db, std::int64_t account_id, const std::string& cutoff_iso) {
  NV_TRY(row, db.one(kNewestExpiredTombstone, {account_id, cutoff_iso}));
  // MAX over no rows still yields one row holding NULL, so the null test catches the case of
  // nothing expired.
  if (!row || row->is_null(0)) return ok();
  NV_CHECK(db.exec("UPDATE accounts SET feed_floor = MAX(feed_floor, ?) WHERE id = ?",
                   {row->integer(0), account_id}));
  NV_CHECK(db.exec(kDropTombstones, {account_id, row->integer(0)}));
  return ok();
}

}  // namespace nuvrel::server
