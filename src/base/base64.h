#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel {

// Standard base64 with padding and no white space: the form of the page's bytes, of update
// signatures and keys.
std::string encodeBase64(std::span<const uint8_t> bytes);
std::string encodeBase64(std::string_view bytes);

// nullopt for anything else; a failed decode leaves nothing of what it read behind, since the
// text may be a secret.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text);

}  // namespace nuvrel
