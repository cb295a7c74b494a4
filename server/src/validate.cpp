/*
 * Checks untrusted text and JSON fields before handlers act on them. The free functions judge a
 * single string, while the Fields readers fetch a key, test its type and range, and report a
 * problem through reject. A failed reader still returns a harmless-looking empty, zero or false
 * value, so a handler must test ok() before using what it read.
 */
#include "validate.h"

#include <charconv>

namespace nuvrel::server {

std::size_t code_points(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
    // characters: a two-byte letter adds 1.
    if ((c & 0xc0) != 0x80) ++n;
  }
  return n;
}

bool nested_deeper_than(std::string_view json_text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (char c : json_text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With limit 2, the text [[[ returns true at its third bracket. Brackets inside strings do
      // not count, which is why quotes and backslash escapes are tracked.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth test keeps a stray closing bracket from wrapping the unsigned counter round to a
      // huge value.
      --depth;
    }
  }
  return false;
}

namespace {
bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
}  // namespace

bool is_uuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !is_hex(s[i])) return false;
  }
  std::string lower = to_lower_ascii(s);
  // Nil and max carry no valid version or variant digit, so they must pass before the checks
  // below.
  if (lower == "00000000-0000-0000-0000-000000000000" ||
      lower == "ffffffff-ffff-ffff-ffff-ffffffffffff") {
    return true;
  }
  char version = s[14];
  char variant = lower[19];
  return version >= '1' && version <= '8' &&
         (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

bool is_email(std::string_view s) {
  if (s.size() < 3 || code_points(s) > 254) return false;
  auto at = s.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= s.size()) return false;
  if (s.find('@', at + 1) != std::string_view::npos) return false;
  // The bytes are read as unsigned so that non-ASCII ones, 0x80 and up, do not turn negative and
  // fall under the 0x20 test.
  for (unsigned char c : s) {
    if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"' || c == '\\') return false;
  }
  return s.substr(at + 1).find('.') != std::string_view::npos;
}

std::string to_lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only A to Z change, whatever the locale, so multi-byte UTF-8 characters stay intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

std::optional<std::int64_t> parse_integer(std::string_view s, std::int64_t min, std::int64_t max) {
  std::int64_t v = 0;
  // Sixteen characters hold kMaxSafeInteger exactly and are too few to overflow 64 bits.
  if (s.empty() || s.size() > 16) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Requiring the parse to end at the last character refuses 12x, which from_chars alone would
  // read as 12.
  if (ec != std::errc() || p != s.data() + s.size() || v < min || v > max) return std::nullopt;
  return v;
}

const nlohmann::json* Fields::get(const char* key) {
  auto it = body_.find(key);
  if (it == body_.end()) return nullptr;
  return &*it;
}

bool Fields::has(const char* key) const { return body_.contains(key); }

void Fields::reject(const char* key) {
  // Later problems do not replace the first, so text may reject a key that opt_text has already
  // rejected.
  if (bad_.empty()) bad_ = key;
}

Failure Fields::error() const {
  Failure f = bad_request();
  f.extra["field"] = bad_;
  return f;
}

std::string Fields::text(const char* key, std::size_t max_points, std::size_t min_points) {
  auto v = opt_text(key, max_points, min_points);
  if (!v) reject(key);
  return v.value_or("");
}

std::optional<std::string> Fields::opt_text(const char* key, std::size_t max_points,
                                            std::size_t min_points) {
  // An absent key gives nullopt without an error, but an explicit JSON null is found here and
  // rejected as not a string.
  const auto* v = get(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    reject(key);
    return std::nullopt;
  }
  const auto& s = v->get_ref<const std::string&>();
  std::size_t n = code_points(s);
  if (n < min_points || n > max_points || s.find('\0') != std::string::npos) {
    reject(key);
    return std::nullopt;
  }
  return s;
}

std::string Fields::base64(const char* key, std::size_t bytes, std::size_t max_chars) {
  const auto* v = get(key);
  if (!v || !v->is_string()) {
    reject(key);
    return {};
  }
  const auto& s = v->get_ref<const std::string&>();
  if (s.size() > max_chars) {
    reject(key);
    return {};
  }
  auto decoded = base64_decode(s);
  if (!decoded || (bytes > 0 && decoded->size() != bytes)) {
    reject(key);
    return {};
  }
  // Returns the base64 text as it was sent; the decoded bytes serve only to check validity and
  // length.
  return s;
}

std::int64_t Fields::integer(const char* key, std::int64_t min, std::int64_t max) {
  const auto* v = get(key);
  if (!v || !(v->is_number_integer())) {
    reject(key);
    return 0;
  }
  std::int64_t n = 0;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    // The JSON library keeps non-negative numbers as unsigned, so this bound must come before the
    // cast: a value above the signed 64-bit range would otherwise turn negative.
    if (u > static_cast<std::uint64_t>(kMaxSafeInteger)) {
      reject(key);
      return 0;
    }
    n = static_cast<std::int64_t>(u);
  } else {
    n = v->get<std::int64_t>();
  }
  if (n < min || n > max) {
    reject(key);
    return 0;
  }
  return n;
}

bool Fields::boolean(const char* key) {
  auto v = opt_boolean(key);
  if (!v) reject(key);
  return v.value_or(false);
}

std::optional<bool> Fields::opt_boolean(const char* key) {
  const auto* v = get(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) {
    reject(key);
    return std::nullopt;
  }
  return v->get<bool>();
}

std::string Fields::one_of(const char* key, std::initializer_list<std::string_view> choices) {
  const auto* v = get(key);
  if (v && v->is_string()) {
    const auto& s = v->get_ref<const std::string&>();
    for (auto c : choices) {
      if (s == c) return s;
    }
  }
  reject(key);
  return {};
}

// The pointer refers into the request body and is valid only as long as that body lives.
const nlohmann::json* Fields::object(const char* key) {
  const auto* v = get(key);
  if (!v || !v->is_object()) {
    reject(key);
    return nullptr;
  }
  return v;
}

}  // namespace nuvrel::server
