#pragma once

#include <gdk/gdk.h>

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace nuvrel {

// The clipboard as clipboard managers reach it on Wayland (the compositor's data-control
// protocol, offered by wlroots desktops and KDE Plasma): it reads and empties the clipboard
// without the window's focus or a fresh input event. A plain Wayland client may do neither once
// another program has copied something since its last input event. Shares GTK's connection with
// an event queue of its own; UI thread only.
class WaylandDataControl {
 public:
  // nullptr when the display is not Wayland or the compositor does not offer the protocol.
  static std::unique_ptr<WaylandDataControl> open(GdkDisplay* display);

  ~WaylandDataControl();
  WaylandDataControl(const WaylandDataControl&) = delete;
  WaylandDataControl& operator=(const WaylandDataControl&) = delete;

  // The clipboard's text; nullopt when it holds none. The holder has a short while to answer.
  Result<std::optional<std::string>> readText();

  // Leaves the clipboard without content, whoever holds it.
  Result<Unit> clear();

  struct State;

 private:
  explicit WaylandDataControl(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace nuvrel
