/*
 * Decides which version number a save or delete gives an item, by comparing the caller's base with
 * the stored row, and answers 404 or 409 when they don't fit. Nothing here writes to the database.
 */
#include "item_version.h"

namespace nuvrel::server {

std::optional<StoredVersion> stored_version(const std::optional<Row>& row) {
  if (!row) return std::nullopt;
  return StoredVersion{row->integer(0), row->integer(1) != 0};
}

Result<std::int64_t> version_after_save(const std::optional<StoredVersion>& stored,
                                        std::int64_t base) {
  if (base == 0) {
    if (stored && !stored->deleted) return fail(409, "version_conflict");
    // A tombstone at version 4 gives 5; an id never stored starts at 1.
    return (stored ? stored->version : 0) + 1;
  }
  if (!stored) return fail(404, "not_found");
  if (stored->deleted || stored->version != base) return fail(409, "version_conflict");
  return base + 1;
}

Result<std::int64_t> version_after_delete(const std::optional<StoredVersion>& stored,
                                          std::int64_t base) {
  if (!stored || stored->deleted) return fail(404, "not_found");
  if (stored->version != base) return fail(409, "version_conflict");
  return base + 1;
}

}  // namespace nuvrel::server
