#pragma once

#include <gio/gio.h>

#include <utility>

#include "platform/linux/gobject_ptr.h"

namespace nuvrel::gtk {

// The standard interface through which a D-Bus object's properties are read and announced.
constexpr const char* kDbusProperties = "org.freedesktop.DBus.Properties";

// One subscription to a D-Bus signal, ended when its owner goes, so that no callback reaches an
// object that is gone. The bus delivers only what the named sender's current owner sent.
class SignalSubscription {
 public:
  SignalSubscription() = default;
  SignalSubscription(GDBusConnection* bus, const char* sender, const char* interface,
                     const char* signal, const char* path, GDBusSignalCallback callback,
                     gpointer data)
      : bus_(GObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(bus)))),
        id_(g_dbus_connection_signal_subscribe(bus, sender, interface, signal, path, nullptr,
                                               G_DBUS_SIGNAL_FLAGS_NONE, callback, data, nullptr)) {
  }
  ~SignalSubscription() { reset(); }
  SignalSubscription(SignalSubscription&& other) noexcept
      : bus_(std::move(other.bus_)), id_(std::exchange(other.id_, 0)) {}
  SignalSubscription& operator=(SignalSubscription&& other) noexcept {
    if (this != &other) {
      reset();
      bus_ = std::move(other.bus_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }

  void reset() {
    if (id_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), id_);
    id_ = 0;
    bus_.reset();
  }

 private:
  GObjectPtr<GDBusConnection> bus_;
  guint id_ = 0;
};

}  // namespace nuvrel::gtk
