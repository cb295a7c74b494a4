#pragma once

#include <nlohmann/json.hpp>

#include <functional>

#include "app/result.h"

namespace nuvrel {

using Json = nlohmann::json;

// What a host command answers: a JSON value or an error text.
using Answer = Result<Json>;

// Receives the one answer to a request; may be called from any thread.
using Reply = std::function<void(Answer)>;

// Zeroes every text inside a JSON value (arguments and answers may carry secrets).
void wipeJson(Json& value);

// Runs work somewhere else: a worker pool, or inline in tests.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void submit(std::function<void()> work) = 0;
};

}  // namespace nuvrel
