/*
 * Validates, repairs and measures UTF-8 on top of one strict decoder. The public functions walk
 * the bytes with an index that the decoder advances only on success, so after a failure the caller
 * decides how to go on. Validation stops there, while the other two step one byte further and try
 * again.
 */
#include "base/utf.h"

#include <optional>

namespace nuvrel {

namespace {

// Decodes one code point at `at`, advancing it; nullopt for a malformed sequence (overlong
// forms, surrogates, values above U+10FFFF, truncation).
std::optional<char32_t> nextCodePoint(std::string_view bytes, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  size_t length;
  char32_t point;
  char32_t minimum;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, point = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, point = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, point = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // Tested before any continuation byte is read, so a sequence cut off at the end never reads past
  // the view.
  if (at + length > bytes.size()) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    point = (point << 6) | (next & 0x3F);
  }
  // The minimum catches overlong forms: C0 80 decodes to 0, which is below 0x80.
  if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return std::nullopt;
  }
  at += length;
  return point;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    if (!nextCodePoint(bytes, at)) return false;
  }
  return true;
}

std::string utf8WithReplacement(std::string_view bytes) {
  std::string out;
  // The worst case is that every byte is malformed and becomes the three bytes of U+FFFD.
  out.reserve(bytes.size() * 3);
  for (size_t at = 0; at < bytes.size();) {
    const size_t start = at;
    if (nextCodePoint(bytes, at)) {
      out.append(bytes.substr(start, at - start));
    } else {
      out.append("\xEF\xBF\xBD");
      at = start + 1;
    }
  }
  return out;
}

size_t utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (size_t at = 0; at < utf8.size();) {
    const std::optional<char32_t> point = nextCodePoint(utf8, at);
    if (!point) {
      ++at;
      ++units;
      continue;
    }
    // Code points from 0x10000 up take a surrogate pair.
    units += *point >= 0x10000 ? 2 : 1;
  }
  return units;
}

}  // namespace nuvrel
