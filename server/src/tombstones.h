// Tombstones of deleted items, kept for the change feed for a while and then dropped.
#pragma once

#include "db.h"
#include "result.h"

#include <cstdint>
#include <string>

namespace nuvrel::server {

// Drops tombstones last changed before `cutoff_iso` and raises the account's feed floor past them,
// so a client that has not seen them is told to reset.
Status purge_tombstones(Db& db, std::int64_t account_id, const std::string& cutoff_iso);
// Its two statements. Every save runs the first, so both must stay on the partial index of
// tombstones rather than walk the account's items.
extern const char* const kNewestExpiredTombstone;
extern const char* const kDropTombstones;

}  // namespace nuvrel::server
