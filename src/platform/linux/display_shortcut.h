#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/global_shortcut.h"

namespace nuvrel {

class X11Shortcut;
class PortalShortcut;

// The global shortcut of the display GDK opened: a key grab on X11, the desktop portal on
// Wayland. Used on the UI thread only.
class DisplayShortcut final : public GlobalShortcut {
 public:
  // `onPress` gets the activation token that came with the press, or "" without one.
  explicit DisplayShortcut(std::function<void(const std::string&)> onPress);
  ~DisplayShortcut() override;
  DisplayShortcut(const DisplayShortcut&) = delete;
  DisplayShortcut& operator=(const DisplayShortcut&) = delete;

  // Once the display is open. A failure is not an error: the program runs without the shortcut.
  void start();

  std::optional<std::string> trigger() const override;

 private:
  std::function<void(const std::string&)> onPress_;
  std::unique_ptr<X11Shortcut> x11_;
  std::unique_ptr<PortalShortcut> portal_;
  bool grabbed_ = false;
};

}  // namespace nuvrel
