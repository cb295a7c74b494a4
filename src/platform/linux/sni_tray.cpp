/*
 * Publishes a tray icon on the session bus as a StatusNotifierItem, with a three-entry menu served
 * by libdbusmenu. The constructor builds the menu; start() exports the item, serves the menu,
 * claims a bus name and then watches for the watcher. When a watcher appears the item registers
 * with it, and a good answer sets registered_, which falls back to false when the watcher leaves.
 * From then on the host pulls: it reads texts and pixels through onGetProperty(), while clicks
 * come in through onMethodCall() and onItemActivated() and end in actions_.
 */
#include "platform/linux/sni_tray.h"

#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include "platform/linux/gobject_ptr.h"

namespace nuvrel {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// GDBus turns down calls and property reads that are not declared here before they reach the
// handlers, so a new member needs an entry in this XML as well as code.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// These ids, the default labels and items_ share one index, and setLabel() casts a TrayItem to it,
// so their order must follow that enum.
constexpr std::array<const char*, 3> kItemIds = {"open", "lock", "quit"};
// The Arabic defaults stay until the page sends its own labels.
constexpr std::array<const char*, 3> kDefaultLabels = {"فتح Nuvrel", "قفل الآن", "خروج"};

// Menu hosts read "_" as an access-key marker; the labels are plain text.
std::string plainLabel(const std::string& label) {
  // "a_b" becomes "a__b", which a host shows as "a_b". Going byte by byte keeps Arabic letters
  // whole: no byte of a multi-byte UTF-8 letter equals '_'.
  std::string escaped;
  for (char c : label) {
    escaped += c;
    if (c == '_') escaped += '_';
  }
  return escaped;
}

// With no children to look at, GLib needs the element type spelled out.
GVariant* emptyPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

SniTray::SniTray(TrayActions actions, std::string tooltip, int iconSize,
                 std::vector<uint8_t> iconArgb)
    : actions_(std::move(actions)),
      tooltip_(std::move(tooltip)),
      iconSize_(iconSize),
      iconArgb_(std::move(iconArgb)) {
  root_ = gtk::adopt(dbusmenu_menuitem_new_with_id(0));
  // Id 0 is taken by the root, so the entries count from 1: "open" is 1, "lock" 2 and "quit" 3.
  for (size_t i = 0; i < items_.size(); ++i) {
    items_[i] = gtk::adopt(dbusmenu_menuitem_new_with_id(static_cast<gint>(i + 1)));
    DbusmenuMenuitem* item = items_[i].get();
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, kDefaultLabels[i]);
    // GLib stores the bare pointer; the ids are string literals, so it outlives the item.
    g_object_set_data(G_OBJECT(item), "nuvrel-id", const_cast<char*>(kItemIds[i]));
    g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(onItemActivated),
                     this);
    dbusmenu_menuitem_child_append(root_.get(), item);
  }
}

// Also correct when start() failed halfway or never ran: an id of 0 or a null pointer marks a step
// that was not reached.
SniTray::~SniTray() {
  // The cancelled call still completes later from the main loop, when this object is gone;
  // onRegistered() relies on the error it then gets.
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
  if (watchId_ != 0) g_bus_unwatch_name(watchId_);
  if (nameId_ != 0) g_bus_unown_name(nameId_);
  if (objectId_ != 0) g_dbus_connection_unregister_object(bus_.get(), objectId_);
  if (introspection_ != nullptr) g_dbus_node_info_unref(introspection_);
  // The items may live on if something else holds a reference, so the handlers carrying `this` are
  // cut explicitly.
  for (const auto& item : items_) g_signal_handlers_disconnect_by_data(item.get(), this);
}

Result<Unit> SniTray::start() {
  GError* raw = nullptr;
  bus_ = gtk::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  gtk::GErrorPtr error(raw);
  if (!bus_) return Error{"no session bus for the tray: " + std::string(error->message)};

  introspection_ = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  // The empty setter slot fits the XML, where every property is read-only.
  static const GDBusInterfaceVTable kVTable = {onMethodCall, onGetProperty, nullptr, {}};
  raw = nullptr;
  objectId_ = g_dbus_connection_register_object(
      bus_.get(), kItemPath, introspection_->interfaces[0], &kVTable, this, nullptr, &raw);
  error.reset(raw);
  if (objectId_ == 0) return Error{"cannot export the tray icon: " + std::string(error->message)};

  menuServer_ = gtk::adopt(dbusmenu_server_new(kMenuPath));
  dbusmenu_server_set_root(menuServer_.get(), root_.get());

  // Process 4242 claims "org.kde.StatusNotifierItem-4242-1". onWatcherAppeared() sends this name,
  // so it is set before the watch begins.
  busName_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  nameId_ = g_bus_own_name_on_connection(bus_.get(), busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                         nullptr, nullptr, nullptr, nullptr);
  cancellable_ = gtk::adopt(g_cancellable_new());
  // Comes last because a host may query the item and its menu as soon as it is registered. A
  // watcher already on the bus is reported as well, but from the main loop, so success here does
  // not yet mean that the icon is shown.
  watchId_ = g_bus_watch_name_on_connection(bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            onWatcherAppeared, onWatcherVanished, this, nullptr);
  return Unit{};
}

Result<Unit> SniTray::setLabel(TrayItem item, const std::string& label) {
  DbusmenuMenuitem* target = items_[static_cast<size_t>(item)].get();
  if (!dbusmenu_menuitem_property_set(target, DBUSMENU_MENUITEM_PROP_LABEL,
                                      plainLabel(label).c_str())) {
    return Error{"cannot change the tray label"};
  }
  return Unit{};
}

void SniTray::onItemActivated(DbusmenuMenuitem* item, guint, gpointer self) {
  auto* tray = static_cast<SniTray*>(self);
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "nuvrel-id"));
  if (id != nullptr) runMenuItem(id, tray->actions_);
}

// Methods other than Activate do nothing, yet they are answered too: a caller left without a reply
// would wait for its timeout. The null value stands for an empty result, as none of the methods
// declares an output.
void SniTray::onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                           gpointer self) {
  auto* tray = static_cast<SniTray*>(self);
  // A left click: the host shows the menu itself on the context click.
  if (g_strcmp0(method, "Activate") == 0) tray->actions_.bringForward();
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Gives a list with one image, or an empty list without pixels. The bytes must number iconSize_ ×
// iconSize_ × 4, so 1936 for a size of 22. The "@" in the format takes the ready-made byte array
// as it is.
GVariant* SniTray::pixmap() const {
  if (iconArgb_.empty()) return emptyPixmaps();
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, iconArgb_.data(),
                                              iconArgb_.size(), sizeof(uint8_t));
  GVariant* image = g_variant_new("(ii@ay)", iconSize_, iconSize_, bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &image, 1);
}

// GDBus takes over the returned value, whose type must match the one declared in kItemXml.
GVariant* SniTray::onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError**, gpointer self) {
  auto* tray = static_cast<SniTray*>(self);
  const std::string_view name(property);
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string("main");
  if (name == "Title") return g_variant_new_string(tray->tooltip_.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName") return g_variant_new_string(tray->iconName_.c_str());
  if (name == "IconPixmap") return tray->pixmap();
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return emptyPixmaps();
  if (name == "ToolTip") {
    // Icon name, pixels, title and body: the text goes in as the title and the body stays empty.
    return g_variant_new("(s@a(iiay)ss)", "", emptyPixmaps(), tray->tooltip_.c_str(), "");
  }
  // False asks the host to send Activate on a left click instead of opening the menu.
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  // Left for OverlayIconName, AttentionIconName and AttentionMovieName, all strings; a new
  // property of another type needs its own line above.
  return g_variant_new_string("");
}

// Runs each time the watcher's name gains an owner, so a restarted tray gets the icon again.
// kWatcherName serves as the interface name here, and the call goes to the owner's unique name.
void SniTray::onWatcherAppeared(GDBusConnection* bus, const gchar*, const gchar* owner,
                                gpointer self) {
  auto* tray = static_cast<SniTray*>(self);
  g_dbus_connection_call(bus, owner, "/StatusNotifierWatcher", kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", tray->busName_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, tray->cancellable_.get(),
                         onRegistered, self);
}

void SniTray::onWatcherVanished(GDBusConnection*, const gchar*, gpointer self) {
  static_cast<SniTray*>(self)->registered_ = false;
}

// `self` may already be destroyed when the call was cancelled, so it is not touched before the
// reply is known to exist.
void SniTray::onRegistered(GObject* source, GAsyncResult* result, gpointer self) {
  GError* raw = nullptr;
  gtk::GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  gtk::GErrorPtr error(raw);
  if (!reply) return;  // cancelled at exit, or the host refused: no icon
  static_cast<SniTray*>(self)->registered_ = true;
}

}  // namespace nuvrel
