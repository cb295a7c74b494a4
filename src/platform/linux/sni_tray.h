#pragma once

#include <gio/gio.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/gobject_ptr.h"
#include "platform/tray.h"

typedef struct _DbusmenuServer DbusmenuServer;
typedef struct _DbusmenuMenuitem DbusmenuMenuitem;

namespace nuvrel {

// The tray icon as a StatusNotifierItem on the session bus, its menu served by libdbusmenu.
// A tray host (StatusNotifierWatcher) may come and go; the icon is registered whenever one is
// there. Used on the UI thread only.
class SniTray final : public Tray {
 public:
  // `iconArgb`: one square image in the item's pixel format (ARGB32, network byte order), or
  // empty for an icon without an image.
  SniTray(TrayActions actions, std::string tooltip, int iconSize, std::vector<uint8_t> iconArgb);
  ~SniTray() override;
  SniTray(const SniTray&) = delete;
  SniTray& operator=(const SniTray&) = delete;

  // Exports the item and its menu and starts watching for a tray host.
  Result<Unit> start();

  // A tray host has taken the icon: closing the window may hide it.
  bool shown() const { return registered_; }

  Result<Unit> setLabel(TrayItem item, const std::string& label) override;

  // A name from the icon theme, which tray hosts prefer to the pixels; set before start().
  void setIconName(std::string name) { iconName_ = std::move(name); }

 private:
  static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                           gpointer self);
  static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError**, gpointer self);
  static void onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer self);
  static void onRegistered(GObject* source, GAsyncResult* result, gpointer self);
  static void onItemActivated(DbusmenuMenuitem* item, guint timestamp, gpointer self);
  GVariant* pixmap() const;

  TrayActions actions_;
  std::string tooltip_;
  int iconSize_;
  std::vector<uint8_t> iconArgb_;
  std::string iconName_;
  std::string busName_;
  gtk::GObjectPtr<GDBusConnection> bus_;
  GDBusNodeInfo* introspection_ = nullptr;
  guint objectId_ = 0;
  guint nameId_ = 0;
  guint watchId_ = 0;
  gtk::GObjectPtr<GCancellable> cancellable_;
  bool registered_ = false;
  gtk::GObjectPtr<DbusmenuMenuitem> root_;
  std::array<gtk::GObjectPtr<DbusmenuMenuitem>, 3> items_;
  gtk::GObjectPtr<DbusmenuServer> menuServer_;
};

}  // namespace nuvrel
