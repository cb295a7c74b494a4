#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nuvrel {

// The system-wide shortcut that brings the window forward. Used on the UI thread only.
class GlobalShortcut {
 public:
  virtual ~GlobalShortcut() = default;

  // The trigger as the desktop reports it ("Ctrl+Shift+Space"), or nullopt while there is none:
  // this desktop offers no way to register one, it refused, or it has not answered yet.
  virtual std::optional<std::string> trigger() const = 0;
};

// The combination the program asks for.
inline constexpr std::string_view kShortcutTrigger = "Ctrl+Shift+Space";

// How the desktop lists the shortcut, in the first of the person's languages that the interface
// speaks (`languages` as POSIX locale names, most preferred first); Arabic, the interface's
// default, when none of them is Arabic or English.
std::string_view showWindowDescription(std::span<const std::string> languages);

}  // namespace nuvrel
