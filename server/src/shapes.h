// Shapes that several routes share: ids in paths, whole numbers in queries, the sealed fields of
// an item. Route patterns let path values through loosely, so that a bad one gets the error
// envelope naming it rather than the library's bare 404.
#pragma once

#include "result.h"
#include "validate.h"

#include <cstdint>
#include <map>
#include <string>

namespace nuvrel::server {

// 400 "bad_request" with `field` set to what was wrong.
Failure bad_field(const std::string& field);
// A UUID from the path, lower-cased.
Result<std::string> path_uuid(const std::string& raw, const char* field);
// A whole number from 0 to kMaxSafeInteger, required in the query.
Result<std::int64_t> query_integer(const std::map<std::string, std::string>& query,
                                   const char* name);

// An item sealed under a vault or collection key: its content and its name, each with IV and tag.
struct SealedItem {
  std::string ciphertext, iv, tag, name, name_iv, name_tag;
};
SealedItem read_sealed_item(Fields& f);

}  // namespace nuvrel::server
