#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace nuvrel {

// Ctrl+Shift+Space for the whole X session, whatever the state of Num Lock and Caps Lock. Used on
// the UI thread only.
class X11Shortcut {
 public:
  explicit X11Shortcut(std::function<void()> onPress) : onPress_(std::move(onPress)) {}
  ~X11Shortcut();
  X11Shortcut(const X11Shortcut&) = delete;
  X11Shortcut& operator=(const X11Shortcut&) = delete;

  // False when there is no X display or another program holds the combination.
  bool grab();

 private:
  std::function<void()> onPress_;
  unsigned keycode_ = 0;
  bool grabbed_ = false;
  std::unique_ptr<std::pair<unsigned, std::function<void()>*>> filterData_;
};

}  // namespace nuvrel
