#pragma once

#include "db.h"

namespace nuvrel::server {

// Brings the database up to the newest schema, one numbered migration per transaction.
// PRAGMA user_version holds the number of the last migration applied.
Status migrate(Db& db);

}  // namespace nuvrel::server
