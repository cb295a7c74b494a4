// Shape checks for request bodies and path values. A Fields reader keeps the first problem it
// meets; the handler asks `ok()` once before any side effect.
#pragma once

#include "crypto.h"
#include "result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvrel::server {

constexpr std::size_t kMaxBase64 = 1000000;
constexpr std::int64_t kMaxSafeInteger = 9007199254740991;
// Far deeper than any body of ours; the program's bridge refuses messages beyond the same depth.
constexpr std::size_t kMaxJsonDepth = 32;

// Whether JSON text opens more than `limit` arrays and objects inside each other. A scan without
// allocation, so that a hostile body is refused before any tree is built from it.
bool nested_deeper_than(std::string_view json_text, std::size_t limit);

std::size_t code_points(std::string_view utf8);
// Any UUID form the clients accept (versions 1 to 8, either case, nil and max).
bool is_uuid(std::string_view s);
bool is_email(std::string_view s);
std::string to_lower_ascii(std::string_view s);
std::string trim(std::string_view s);
std::optional<std::int64_t> parse_integer(std::string_view s, std::int64_t min, std::int64_t max);

class Fields {
 public:
  explicit Fields(const nlohmann::json& body) : body_(body) {}

  bool has(const char* key) const;
  std::string text(const char* key, std::size_t max_points, std::size_t min_points = 1);
  std::optional<std::string> opt_text(const char* key, std::size_t max_points,
                                      std::size_t min_points = 1);
  // Standard base64 text; `bytes` > 0 also demands that exact decoded length.
  std::string base64(const char* key, std::size_t bytes = 0, std::size_t max_chars = kMaxBase64);
  std::int64_t integer(const char* key, std::int64_t min, std::int64_t max);
  bool boolean(const char* key);
  std::optional<bool> opt_boolean(const char* key);
  // One of `choices`.
  std::string one_of(const char* key, std::initializer_list<std::string_view> choices);
  const nlohmann::json* object(const char* key);

  void reject(const char* key);
  bool ok() const { return bad_.empty(); }
  Failure error() const;

 private:
  const nlohmann::json* get(const char* key);
  const nlohmann::json& body_;
  std::string bad_;
};

}  // namespace nuvrel::server
