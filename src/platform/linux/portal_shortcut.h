#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/linux/dbus_signal.h"
#include "platform/linux/gobject_ptr.h"

namespace nuvrel {

// The shortcut through the desktop portal's GlobalShortcuts interface (version 1), for Wayland
// sessions, where no program may grab keys: the desktop binds the combination, may let the person
// confirm or change it, and tells us when it is pressed. Used on the UI thread only.
class PortalShortcut {
 public:
  // `onPress` gets the activation token the desktop sent with the press, or "" without one.
  PortalShortcut(std::string description, std::function<void(const std::string&)> onPress);
  ~PortalShortcut();
  PortalShortcut(const PortalShortcut&) = delete;
  PortalShortcut& operator=(const PortalShortcut&) = delete;

  // Starts the exchange with the portal; its answers come later, on the event loop. When there is
  // no portal, or it refuses, the program says why once on its error output and runs without.
  void start();

  // What the portal reported for the bound shortcut.
  const std::optional<std::string>& trigger() const { return trigger_; }

 private:
  using Response = std::function<void(guint32 code, GVariant* results)>;

  void checkVersion();
  void createSession();
  void bindShortcut();
  // Waits for the Response signal of the Request object at `requestPath`.
  void listen(const std::string& requestPath, Response then);
  // Calls a portal method that answers through a Request object's Response signal.
  void request(const char* method, GVariant* parameters, const std::string& requestPath,
               Response then);
  std::string nextToken();
  std::string requestPath(const std::string& token) const;
  void readShortcuts(GVariant* shortcuts);
  void giveUp(const std::string& why);

  static void onResponse(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                         const gchar*, GVariant* parameters, gpointer self);
  static void onPortalSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* signal, GVariant* parameters, gpointer self);

  std::string description_;
  std::function<void(const std::string&)> onPress_;
  gtk::GObjectPtr<GDBusConnection> bus_;
  gtk::GObjectPtr<GCancellable> cancellable_;
  std::string sessionPath_;
  std::optional<std::string> trigger_;
  unsigned tokens_ = 0;
  gtk::SignalSubscription responseSubscription_;
  std::string pendingPath_;
  Response pending_;
  gtk::SignalSubscription activatedSubscription_;
  gtk::SignalSubscription changedSubscription_;
  bool toldWhy_ = false;
};

}  // namespace nuvrel
