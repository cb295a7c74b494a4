#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/dbus_signal.h"
#include "platform/linux/gobject_ptr.h"

namespace nuvrel {

// Turns this user's session locking (logind, the screensaver) and the system preparing to sleep
// into lock requests. While running it holds a logind "sleep" delay inhibitor, so that the page
// can lock before the machine sleeps. Used on the UI thread only.
class LogindLockWatch {
 public:
  // `done` is to be called once the page has taken the lock event.
  using LockRequest = std::function<void(const char* reason, std::function<void()> done)>;

  explicit LogindLockWatch(LockRequest lock) : lock_(std::move(lock)) {}
  ~LogindLockWatch();
  LogindLockWatch(const LogindLockWatch&) = delete;
  LogindLockWatch& operator=(const LogindLockWatch&) = delete;

  // Each source that is missing (no system bus, no logind, no session) is left out quietly.
  void start();

 private:
  static void onSignal(GDBusConnection*, const gchar* sender, const gchar* path,
                       const gchar* interface, const gchar* signal, GVariant* parameters,
                       gpointer self);
  void subscribe(GDBusConnection* bus, const char* sender, const char* interface,
                 const char* signal, const char* path);
  std::string findSession();
  void takeInhibitor();
  void releaseInhibitor();
  void onSleep();

  LockRequest lock_;
  gtk::GObjectPtr<GDBusConnection> system_;
  gtk::GObjectPtr<GDBusConnection> session_;
  std::string sessionPath_;
  std::vector<gtk::SignalSubscription> subscriptions_;
  int inhibitor_ = -1;
  guint releaseTimer_ = 0;
  // Cleared at destruction so that late completions find nothing to act on.
  std::shared_ptr<LogindLockWatch*> self_ = std::make_shared<LogindLockWatch*>(this);
};

}  // namespace nuvrel
