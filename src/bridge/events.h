#pragma once

#include <string_view>

#include "base/json.h"

namespace nuvrel {

// Host events pushed to the page ("nuvrel://lock", "nuvrel://shortcut"); callable from any thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view name, const Json& payload) = 0;
};

}  // namespace nuvrel
