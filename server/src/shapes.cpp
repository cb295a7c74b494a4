/*
 * Turns raw request input into checked values or a failure naming the bad field. read_sealed_item
 * reports nothing itself: errors gather in the Fields passed in, so callers test `ok()` before
 * using the item.
 */
#include "shapes.h"

namespace nuvrel::server {

Failure bad_field(const std::string& field) {
  Failure f = bad_request();
  f.extra["field"] = field;
  return f;
}

Result<std::string> path_uuid(const std::string& raw, const char* field) {
  if (!is_uuid(raw)) return bad_field(field);
  // Ids that differ only in case must reach the same row.
  return to_lower_ascii(raw);
}

Result<std::int64_t> query_integer(const std::map<std::string, std::string>& query,
                                   const char* name) {
  auto it = query.find(name);
  // A missing parameter and a malformed or out-of-range one both leave `v` empty and get the same
  // answer.
  auto v = it == query.end() ? std::nullopt : parse_integer(it->second, 0, kMaxSafeInteger);
  if (!v) return bad_field(name);
  return *v;
}

SealedItem read_sealed_item(Fields& f) {
  SealedItem s;
  s.ciphertext = f.base64("ciphertext");
  s.iv = f.base64("iv", 12);
  s.tag = f.base64("tag", 16);
  s.name = f.base64("encryptedName");
  s.name_iv = f.base64("nameIv", 12);
  s.name_tag = f.base64("nameTag", 16);
  return s;
}

}  // namespace nuvrel::server
