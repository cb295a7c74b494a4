#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nuvrel {

// The tray menu's three items, in menu order.
enum class TrayItem { Open, Lock, Quit };

// The tray icon's menu as the commands see it; used on the UI thread only.
class Tray {
 public:
  virtual ~Tray() = default;
  virtual Result<Unit> setLabel(TrayItem item, const std::string& label) = 0;
};

// What the tray's items and the shortcut do; filled in by the shell.
struct TrayActions {
  std::function<void()> bringForward;
  std::function<void(std::string_view reason)> lock;
  std::function<void()> quit;
};

// Runs the action of the menu item `id` ("open", "lock", "quit"); any other id does nothing and
// answers false.
bool runMenuItem(std::string_view id, const TrayActions& actions);

// The "quit" path shared by the tray, the window without a tray, and a session logout.
void quitWithLock(const TrayActions& actions);

}  // namespace nuvrel
