#pragma once

#include <memory>
#include <string_view>

#include "base/result.h"

namespace nuvrel {

// The user's default web browser.
class Browser {
 public:
  virtual ~Browser() = default;
  virtual Result<Unit> open(std::string_view url) = 0;
};

std::unique_ptr<Browser> createBrowser();

}  // namespace nuvrel
