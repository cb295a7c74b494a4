/*
 * Picks the shortcut backend when start() runs: the portal on a Wayland display, otherwise an X11
 * key grab. Only one of the two is created, and trigger() answers from it, or with nullopt before
 * start().
 */
#include "platform/linux/display_shortcut.h"

#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>

#include <vector>

#include "platform/linux/portal_shortcut.h"
#include "platform/linux/x11_shortcut.h"

namespace nuvrel {

namespace {

std::vector<std::string> systemLanguages() {
  std::vector<std::string> languages;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    languages.emplace_back(*name);
  }
  return languages;
}

}  // namespace

DisplayShortcut::DisplayShortcut(std::function<void(const std::string&)> onPress)
    : onPress_(std::move(onPress)) {}

// Defaulted here because the header only forward-declares both backends, and unique_ptr needs
// their full types to delete them.
DisplayShortcut::~DisplayShortcut() = default;

void DisplayShortcut::start() {
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) {
    portal_ = std::make_unique<PortalShortcut>(
        std::string(showWindowDescription(systemLanguages())), onPress_);
    portal_->start();
    return;
  }
  // A key grab brings no activation token, hence the empty string.
  x11_ = std::make_unique<X11Shortcut>([this] { onPress_(""); });
  grabbed_ = x11_->grab();
}

std::optional<std::string> DisplayShortcut::trigger() const {
  if (portal_) return portal_->trigger();
  if (grabbed_) return std::string(kShortcutTrigger);
  return std::nullopt;
}

}  // namespace nuvrel
