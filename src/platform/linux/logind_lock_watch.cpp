/*
 * Turns D-Bus signals from the screen saver and logind into calls of the lock callback, with the
 * reason "os-lock" or "sleep". start() subscribes on the session and system buses, and every
 * subscription ends in onSignal. Around sleep it holds a logind delay inhibitor, which is given
 * back once the lock callback reports that it is done or a one-second timer fires, and is taken
 * again on resume.
 */
#include "platform/linux/logind_lock_watch.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/gobject_ptr.h"

namespace nuvrel {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr int kCallTimeoutMs = 2000;
// The longest the machine's sleep waits for the page.
constexpr guint kSleepDelayMs = 1000;

}  // namespace

// The shared pointer is nulled first, so a release callback still held elsewhere finds no watch
// and returns. The timer carries a raw pointer to this object and must be removed before the
// object goes.
LogindLockWatch::~LogindLockWatch() {
  *self_ = nullptr;
  subscriptions_.clear();
  if (releaseTimer_ != 0) g_source_remove(releaseTimer_);
  releaseInhibitor();
}

void LogindLockWatch::subscribe(GDBusConnection* bus, const char* sender, const char* interface,
                                const char* signal, const char* path) {
  subscriptions_.emplace_back(bus, sender, interface, signal, path, onSignal, this);
}

void LogindLockWatch::start() {
  session_ = gtk::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (session_) {
    subscribe(session_.get(), "org.freedesktop.ScreenSaver", "org.freedesktop.ScreenSaver",
              "ActiveChanged", nullptr);
    subscribe(session_.get(), "org.gnome.ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged",
              nullptr);
  }
  system_ = gtk::adopt(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr));
  // Without a system bus the screen saver subscriptions above still work, but nothing delays
  // sleep.
  if (!system_) return;
  subscribe(system_.get(), kLogind, kManager, "PrepareForSleep", kLogindPath);
  sessionPath_ = findSession();
  if (!sessionPath_.empty()) {
    subscribe(system_.get(), kLogind, kSession, "Lock", sessionPath_.c_str());
    subscribe(system_.get(), kLogind, gtk::kDbusProperties, "PropertiesChanged",
              sessionPath_.c_str());
  }
  takeInhibitor();
}

std::string LogindLockWatch::findSession() {
  const char* id = std::getenv("XDG_SESSION_ID");
  const bool byId = id != nullptr && id[0] != '\0';
  // An unset or empty XDG_SESSION_ID falls back to looking the session up by this process's id.
  // The call blocks for up to two seconds, and a failure gives an empty path, which makes start()
  // skip the session's own signals.
  gtk::GVariantPtr reply(g_dbus_connection_call_sync(
      system_.get(), kLogind, kLogindPath, kManager, byId ? "GetSession" : "GetSessionByPID",
      byId ? g_variant_new("(s)", id) : g_variant_new("(u)", static_cast<guint32>(::getpid())),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
  if (!reply) return {};
  const gchar* path = nullptr;
  g_variant_get(reply.get(), "(&o)", &path);
  // The path is borrowed from the reply, so it is copied before the reply is freed.
  return std::string(path);
}

void LogindLockWatch::takeInhibitor() {
  // A descriptor already held is kept: overwriting it would leak it and leave its delay in force.
  if (!system_ || inhibitor_ >= 0) return;
  GUnixFDList* rawFds = nullptr;
  gtk::GVariantPtr reply(g_dbus_connection_call_with_unix_fd_list_sync(
      system_.get(), kLogind, kLogindPath, kManager, "Inhibit",
      g_variant_new("(ssss)", "sleep", "Nuvrel", "Lock the vault before the computer sleeps",
                    "delay"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &rawFds, nullptr,
      nullptr));
  auto fds = gtk::adopt(rawFds);
  if (reply && fds) {
    gint32 index = -1;
    g_variant_get(reply.get(), "(h)", &index);
    // The reply carries an index into the descriptor list, not a descriptor. The list returns a
    // duplicate, which stays open after the list is freed, or -1 on failure, the same value that
    // means none is held.
    inhibitor_ = g_unix_fd_list_get(fds.get(), index, nullptr);
  }
}

void LogindLockWatch::releaseInhibitor() {
  // Closing the descriptor is what tells logind that sleep may go on.
  if (inhibitor_ >= 0) ::close(inhibitor_);
  inhibitor_ = -1;
}

void LogindLockWatch::onSleep() {
  std::weak_ptr<LogindLockWatch*> weak = self_;
  const auto release = [weak] {
    auto alive = weak.lock();
    if (!alive || *alive == nullptr) return;
    LogindLockWatch* watch = *alive;
    if (watch->releaseTimer_ != 0) g_source_remove(watch->releaseTimer_);
    watch->releaseTimer_ = 0;
    watch->releaseInhibitor();
  };
  // The timer starts before the lock callback runs, so a release made from inside that call finds
  // it and cancels it. A repeated sleep signal keeps the first deadline.
  if (releaseTimer_ == 0) {
    releaseTimer_ = g_timeout_add(
        kSleepDelayMs,
        [](gpointer data) -> gboolean {
          auto* watch = static_cast<LogindLockWatch*>(data);
          // The source ends with this return, so its id is cleared first; otherwise a later
          // g_source_remove would name a source that is gone.
          watch->releaseTimer_ = 0;
          watch->releaseInhibitor();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  lock_("sleep", release);
}

void LogindLockWatch::onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* signal, GVariant* parameters, gpointer self) {
  auto* watch = static_cast<LogindLockWatch*>(self);
  const std::string_view name(signal);
  if (name == "PrepareForSleep") {
    gboolean starting = FALSE;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
      g_variant_get(parameters, "(b)", &starting);
    }
    // Resuming sends nothing; the inhibitor is taken again for the next sleep.
    if (starting) {
      watch->onSleep();
    } else {
      watch->takeInhibitor();
    }
  } else if (name == "Lock") {
    watch->lock_("os-lock", [] {});
  } else if (name == "ActiveChanged") {
    gboolean active = FALSE;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
      g_variant_get(parameters, "(b)", &active);
    }
    if (active) watch->lock_("os-lock", [] {});
  } else if (name == "PropertiesChanged" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
    const gchar* changedInterface = nullptr;
    GVariant* rawChanged = nullptr;
    // The interface name is borrowed from the parameters, while the dictionary comes as a new
    // reference that has to be released. The list of invalidated names is skipped.
    g_variant_get(parameters, "(&s@a{sv}@as)", &changedInterface, &rawChanged, nullptr);
    gtk::GVariantPtr changed(rawChanged);
    gboolean locked = FALSE;
    // A change of {"LockedHint": true} on the session interface locks; false, a missing key or a
    // value that is not boolean does nothing.
    if (g_strcmp0(changedInterface, kSession) == 0 &&
        g_variant_lookup(changed.get(), "LockedHint", "b", &locked) && locked) {
      watch->lock_("os-lock", [] {});
    }
  }
}

}  // namespace nuvrel
