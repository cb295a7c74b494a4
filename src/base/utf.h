#pragma once

#include <string>
#include <string_view>

namespace nuvrel {

bool isValidUtf8(std::string_view bytes);

// The text with every malformed sequence replaced by U+FFFD.
std::string utf8WithReplacement(std::string_view bytes);

// Number of UTF-16 code units the text takes; the text must be valid UTF-8.
size_t utf16Length(std::string_view utf8);

}  // namespace nuvrel
