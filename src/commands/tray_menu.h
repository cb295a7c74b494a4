#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.h"
#include "platform/tray.h"

namespace nuvrel {

// Labels longer than this many code points are cut.
inline constexpr size_t kTrayLabelMaxCodePoints = 40;

// The first `count` code points of valid UTF-8 text.
std::string firstCodePoints(std::string_view text, size_t count);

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

// Replaces the placeholder of "tray_labels" with the handler over `tray`.
void registerTrayCommands(Dispatcher& dispatcher, Tray& tray);

}  // namespace nuvrel
