#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string_view>

#include "base/result.h"

namespace nuvrel {

using Json = nlohmann::json;

// What a host command answers: a JSON value or an error text.
using Answer = Result<Json>;

// Receives the one answer to a request; may be called from any thread.
using Reply = std::function<void(Answer)>;

// Far deeper nesting than any message of ours needs.
inline constexpr size_t kMaxJsonDepth = 32;

// The deepest nesting of arrays and objects in a JSON text (strings are skipped); an upper bound
// when the text is not valid JSON.
size_t jsonNestingDepth(std::string_view text);

// Zeroes every text inside a JSON value (arguments and answers may carry secrets), however deep.
void wipeJson(Json& value);

}  // namespace nuvrel
