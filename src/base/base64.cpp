/*
 * Converts bytes to and from standard padded base64 through libsodium. The text encoder views its
 * characters as bytes and uses the span one.
 */
#include "base/base64.h"

#include <sodium.h>

#include "base/secure_wipe.h"

namespace nuvrel {

std::string encodeBase64(std::span<const uint8_t> bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating zero
  return text;
}

std::string encodeBase64(std::string_view bytes) {
  return encodeBase64(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
  // Three bytes for each full group of four characters, plus a spare group: 8 characters get 9
  // bytes and need at most 6.
  std::vector<uint8_t> bytes(text.size() / 4 * 3 + 3);
  size_t written = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium may stop early and still report success, so the whole text
  // must have been consumed.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &written,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    wipe(bytes.data(), bytes.size());
    return std::nullopt;
  }
  bytes.resize(written);
  return bytes;
}

}  // namespace nuvrel
