#pragma once

#include <nlohmann/json.hpp>

#include <functional>

#include "base/result.h"

namespace nuvrel {

using Json = nlohmann::json;

// What a host command answers: a JSON value or an error text.
using Answer = Result<Json>;

// Receives the one answer to a request; may be called from any thread.
using Reply = std::function<void(Answer)>;

// Zeroes every text inside a JSON value (arguments and answers may carry secrets).
void wipeJson(Json& value);

}  // namespace nuvrel
