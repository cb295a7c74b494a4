// The optimistic-version rule every item write follows, own vault and shared collections alike.
#pragma once

#include "db.h"
#include "result.h"

#include <cstdint>
#include <optional>

namespace nuvrel::server {

struct StoredVersion {
  std::int64_t version = 0;
  bool deleted = false;
};

// From a row whose first two columns are `version, deleted`; nullopt when there is no row.
std::optional<StoredVersion> stored_version(const std::optional<Row>& row);

// The version a save gives the item. Base 0 creates: refused while a live item has the id, and
// an id deleted before continues after its tombstone, so versions never go back. Any other base
// must be the live item's current version.
Result<std::int64_t> version_after_save(const std::optional<StoredVersion>& stored,
                                        std::int64_t base);
// The version of the tombstone a delete leaves; the base must be the live item's version.
Result<std::int64_t> version_after_delete(const std::optional<StoredVersion>& stored,
                                          std::int64_t base);

}  // namespace nuvrel::server
