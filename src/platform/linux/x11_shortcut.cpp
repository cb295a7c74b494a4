/*
 * Claims Ctrl+Shift+Space on the X root window and turns presses into calls of the owner's
 * callback. grab() registers the keys with the X server, then hooks onEvent into GDK's handling of
 * root window events, where keycode and modifiers are compared. The destructor undoes both, the
 * filter first, since it reads data the object owns.
 */
#include "platform/linux/x11_shortcut.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace nuvrel {

namespace {

constexpr unsigned kModifiers = ControlMask | ShiftMask;
// Caps Lock and Num Lock (Mod2 on nearly every layout) change the state a grab must match.
constexpr unsigned kIgnored[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// The modifiers that tell another combination apart from ours.
constexpr unsigned kSignificant = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

GdkFilterReturn onEvent(GdkXEvent* native, GdkEvent*, gpointer data) {
  const auto* event = static_cast<XEvent*>(native);
  // The keycode and a pointer to the object's onPress_: the filter must be gone before either is
  // destroyed.
  auto* self = static_cast<std::pair<unsigned, std::function<void()>*>*>(data);
  // A release does nothing.
  if (event->type == KeyPress && event->xkey.keycode == self->first &&
      (event->xkey.state & kSignificant) == kModifiers) {
    (*self->second)();
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

Display* x11Display() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(display);
}

}  // namespace

bool X11Shortcut::grab() {
  Display* display = x11Display();
  if (display == nullptr) return false;
  keycode_ = XKeysymToKeycode(display, XK_space);
  if (keycode_ == 0) return false;
  const Window root = DefaultRootWindow(display);
  GdkDisplay* gdk = gdk_display_get_default();
  // XGrabKey returns no failure: a refusal arrives later as an X error, fatal by default. The trap
  // catches it, and its pop waits for the server's answers.
  gdk_x11_display_error_trap_push(gdk);
  // A grab matches modifiers exactly, so each lock state needs its own: with Caps Lock on, the
  // press carries LockMask too.
  for (unsigned ignored : kIgnored) {
    XGrabKey(display, static_cast<int>(keycode_), kModifiers | ignored, root, False, GrabModeAsync,
             GrabModeAsync);
  }
  // BadAccess: another program holds the combination; run without it.
  if (gdk_x11_display_error_trap_pop(gdk) != 0) {
    gdk_x11_display_error_trap_push(gdk);
    // Some of the four grabs may have succeeded; releasing one that was refused does no harm.
    for (unsigned ignored : kIgnored) {
      XUngrabKey(display, static_cast<int>(keycode_), kModifiers | ignored, root);
    }
    gdk_x11_display_error_trap_pop_ignored(gdk);
    return false;
  }
  grabbed_ = true;
  filterData_ = std::make_unique<std::pair<unsigned, std::function<void()>*>>(keycode_, &onPress_);
  gdk_window_add_filter(gdk_get_default_root_window(), onEvent, filterData_.get());
  return true;
}

X11Shortcut::~X11Shortcut() {
  if (!grabbed_) return;
  gdk_window_remove_filter(gdk_get_default_root_window(), onEvent, filterData_.get());
  if (Display* display = x11Display()) {
    GdkDisplay* gdk = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdk);
    for (unsigned ignored : kIgnored) {
      XUngrabKey(display, static_cast<int>(keycode_), kModifiers | ignored,
                 DefaultRootWindow(display));
    }
    gdk_x11_display_error_trap_pop_ignored(gdk);
  }
}

}  // namespace nuvrel
