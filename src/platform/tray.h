#pragma once

#include <string>

#include "app/result.h"

namespace nuvrel {

// The tray menu's three items, in menu order.
enum class TrayItem { Open, Lock, Quit };

// The tray icon's menu as the commands see it; used on the UI thread only.
class Tray {
 public:
  virtual ~Tray() = default;
  virtual Result<Unit> setLabel(TrayItem item, const std::string& label) = 0;
};

}  // namespace nuvrel
