/*
 * Sets up one global shortcut through asynchronous D-Bus calls to the desktop portal and passes
 * its presses to a callback. start() leads to the version check, then CreateSession, then
 * BindShortcuts, where a step begins only once the one before it has succeeded. The last two
 * answer twice: the method reply names a Request object, and the result follows in that object's
 * Response signal. A single pending slot holds the continuation for that signal, so one request
 * can be outstanding at a time. A failure along the way ends in giveUp().
 */
#include "platform/linux/portal_shortcut.h"

#include <glib.h>

#include <utility>

namespace nuvrel {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
// Sent when binding and compared again in the bound list and in each activation, so all three
// places must use this same text.
constexpr const char* kShortcutId = "show-window";
// The portal's own notation for the combination the program asks for.
constexpr const char* kPreferredTrigger = "CTRL+SHIFT+space";
// The lowest version accepted: 0 is turned down, 1 and above pass.
constexpr guint32 kInterfaceVersion = 1;

// The result of one finished call: either `reply` is set, or it is null and `error` holds the
// message.
struct CallOutcome {
  gtk::GVariantPtr reply;
  std::string error;
  // The shortcut is gone: nothing of it may be touched.
  bool cancelled = false;
};

// Must run first in a completion callback, before the user data is touched, because `cancelled` is
// what tells whether the object behind that pointer still exists.
CallOutcome finishCall(GObject* source, GAsyncResult* result) {
  GError* raw = nullptr;
  CallOutcome outcome;
  outcome.reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  gtk::GErrorPtr error(raw);
  if (error) {
    outcome.cancelled = g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
    outcome.error = error->message;
  }
  return outcome;
}

// A session handle arrives as a text in version 1 and as an object path in some portals.
std::string lookupPath(GVariant* dictionary, const char* key) {
  // Looked up without an expected type, since asking for one would turn a handle of the other type
  // into null. An absent key or any other type gives an empty string, which createSession() then
  // rejects as an object path.
  gtk::GVariantPtr value(g_variant_lookup_value(dictionary, key, nullptr));
  if (!value) return {};
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH)) {
    return g_variant_get_string(value.get(), nullptr);
  }
  return {};
}

}  // namespace

PortalShortcut::PortalShortcut(std::string description,
                               std::function<void(const std::string&)> onPress)
    : description_(std::move(description)),
      onPress_(std::move(onPress)),
      cancellable_(gtk::adopt(g_cancellable_new())) {}

// Calls still in flight complete with G_IO_ERROR_CANCELLED, and their callbacks may run on the
// event loop after this object is gone. That is why they check `cancelled` and return before using
// the pointer they were given.
PortalShortcut::~PortalShortcut() {
  g_cancellable_cancel(cancellable_.get());
  // The subscriptions end with their members. The portal closes the session itself when this
  // connection goes.
}

// Drops the outstanding request, so a late Response finds nothing to run. Only the first reason is
// printed. The activation and change subscriptions stay as they are, so a trigger assigned later
// is still picked up by readShortcuts().
void PortalShortcut::giveUp(const std::string& why) {
  responseSubscription_.reset();
  pending_ = nullptr;
  if (toldWhy_) return;
  toldWhy_ = true;
  g_printerr("Nuvrel: no global shortcut on this Wayland desktop: %s\n", why.c_str());
}

void PortalShortcut::start() {
  GError* raw = nullptr;
  bus_ = gtk::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  gtk::GErrorPtr error(raw);
  if (!bus_) {
    giveUp(std::string("no session bus (") + (error ? error->message : "unknown error") + ")");
    return;
  }
  checkVersion();
}

// Reads the interface's `version` property, which doubles as the test for whether the portal has
// the interface at all. The expected reply type "(v)" makes GDBus report any other shape as an
// error, so the child access below needs no check of its own.
void PortalShortcut::checkVersion() {
  g_dbus_connection_call(
      bus_.get(), kPortal, kPortalPath, gtk::kDbusProperties, "Get",
      g_variant_new("(ss)", kShortcuts, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      -1, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        CallOutcome outcome = finishCall(source, result);
        if (outcome.cancelled) return;
        auto* self = static_cast<PortalShortcut*>(data);
        if (!outcome.reply) {
          self->giveUp("the desktop portal offers no GlobalShortcuts interface (" + outcome.error +
                       ")");
          return;
        }
        // The property value is wrapped twice: child 0 of the reply tuple is a variant box, and
        // the number is inside it.
        gtk::GVariantPtr boxed(g_variant_get_child_value(outcome.reply.get(), 0));
        gtk::GVariantPtr version(g_variant_get_variant(boxed.get()));
        if (!g_variant_is_of_type(version.get(), G_VARIANT_TYPE_UINT32) ||
            g_variant_get_uint32(version.get()) < kInterfaceVersion) {
          self->giveUp("the desktop portal's GlobalShortcuts interface has no usable version");
          return;
        }
        self->createSession();
      },
      this);
}

// Counts up before use, so the session request gets "nuvrel1" and the bind request "nuvrel2", and
// their Request objects have different paths.
std::string PortalShortcut::nextToken() { return "nuvrel" + std::to_string(++tokens_); }

// Where the portal will place the Request object for `token`, known before the call so the
// answer cannot arrive before we listen for it.
std::string PortalShortcut::requestPath(const std::string& token) const {
  // The unique bus name becomes a path element by losing its colon and turning dots into
  // underscores: ":1.42" with the token "nuvrel1" gives
  // "/org/freedesktop/portal/desktop/request/1_42/nuvrel1".
  std::string sender = g_dbus_connection_get_unique_name(bus_.get());
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// Replaces whatever was awaited before. Path and continuation are stored before subscribing,
// because onResponse() compares against both.
void PortalShortcut::listen(const std::string& requestPath, Response then) {
  responseSubscription_.reset();
  pendingPath_ = requestPath;
  pending_ = std::move(then);
  responseSubscription_ = gtk::SignalSubscription(bus_.get(), kPortal, kRequest, "Response",
                                                  requestPath.c_str(), onResponse, this);
}

void PortalShortcut::request(const char* method, GVariant* parameters,
                             const std::string& requestPath, Response then) {
  // Subscribing comes before the call, or a quick Response could be lost. The method reply carries
  // only the Request's path; the default timeout of -1 therefore limits that reply and not the
  // time a person takes to answer a dialog.
  listen(requestPath, std::move(then));
  g_dbus_connection_call(
      bus_.get(), kPortal, kPortalPath, kShortcuts, method, parameters, G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        CallOutcome outcome = finishCall(source, result);
        if (outcome.cancelled) return;
        auto* self = static_cast<PortalShortcut*>(data);
        if (!outcome.reply) {
          self->giveUp("the desktop portal refused the shortcut (" + outcome.error + ")");
          return;
        }
        // An older portal may place the request elsewhere than the token says: follow it.
        const gchar* handle = nullptr;
        // `handle` points into the reply and is valid only while `outcome` lives; listen() stores
        // its own copy.
        g_variant_get(outcome.reply.get(), "(&o)", &handle);
        // An empty pending_ means that the answer has been handled or the attempt given up, so
        // there is nothing left to move to the other path.
        if (self->pending_ && self->pendingPath_ != handle) {
          Response then = std::move(self->pending_);
          self->listen(handle, std::move(then));
        }
      },
      this);
}

void PortalShortcut::onResponse(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data) {
  // A signal that comes when nothing is awaited, from another path or with another signature is
  // ignored and leaves the pending request in place.
  auto* self = static_cast<PortalShortcut*>(data);
  if (!self->pending_ || self->pendingPath_ != path ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
    return;
  }
  // The slot and the subscription are cleared before the continuation runs, because the
  // continuation may start the next request, which fills both again; clearing them afterwards
  // would discard that new request. Holding the function in a local also keeps it alive if it
  // calls giveUp().
  Response then = std::move(self->pending_);
  self->pending_ = nullptr;
  self->responseSubscription_.reset();
  guint32 code = 0;
  GVariant* rawResults = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &rawResults);
  // Takes over the reference that "@a{sv}" returned. The continuation only borrows the dictionary
  // for the length of its call.
  gtk::GVariantPtr results(rawResults);
  then(code, results.get());
}

void PortalShortcut::createSession() {
  const std::string token = nextToken();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // The handle token must be the one requestPath() is given below, since the portal builds the
  // Request's path from it. The same text can name the session too, as that is a separate object.
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(token.c_str()));
  request("CreateSession", g_variant_new("(a{sv})", &options), requestPath(token),
          [this](guint32 code, GVariant* results) {
            sessionPath_ = lookupPath(results, "session_handle");
            // Any code other than 0 is a failure. An absent handle has become an empty string,
            // which is no object path, so it ends here as well.
            if (code != 0 || !g_variant_is_object_path(sessionPath_.c_str())) {
              giveUp("the desktop portal did not open a shortcut session (answer " +
                     std::to_string(code) + ")");
              return;
            }
            // The session is the first argument, an object path: the handler picks ours.
            activatedSubscription_ = gtk::SignalSubscription(
                bus_.get(), kPortal, kShortcuts, "Activated", kPortalPath, onPortalSignal, this);
            changedSubscription_ =
                gtk::SignalSubscription(bus_.get(), kPortal, kShortcuts, "ShortcutsChanged",
                                        kPortalPath, onPortalSignal, this);
            // Comes after both subscriptions, so that a press or a change right after binding is
            // not missed.
            bindShortcut();
          });
}

// Needs sessionPath_ from createSession(). The call carries the session, a list with the one entry
// "show-window" and its properties, an empty parent window and the options with a fresh handle
// token.
void PortalShortcut::bindShortcut() {
  const std::string token = nextToken();
  GVariantBuilder shortcut;
  g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&shortcut, "{sv}", "description",
                        g_variant_new_string(description_.c_str()));
  g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger",
                        g_variant_new_string(kPreferredTrigger));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &shortcut);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  // No parent window: GTK 3 cannot name a Wayland toplevel to another process without exporting it.
  request("BindShortcuts",
          g_variant_new("(oa(sa{sv})sa{sv})", sessionPath_.c_str(), &shortcuts, "", &options),
          requestPath(token), [this](guint32 code, GVariant* results) {
            if (code != 0) {
              giveUp("the desktop did not bind the shortcut (answer " + std::to_string(code) + ")");
              return;
            }
            gtk::GVariantPtr bound(
                g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
            if (bound) readShortcuts(bound.get());
            // A successful answer may still carry no usable trigger, for instance when the list is
            // absent or the description is empty.
            if (!trigger_) giveUp("the desktop bound no trigger to the shortcut");
          });
}

// The person may have chosen another combination, or none: keep what the desktop says.
void PortalShortcut::readShortcuts(GVariant* shortcuts) {
  // Cleared first, so that a list without our shortcut, or with an empty description, leaves no
  // outdated trigger behind.
  trigger_.reset();
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* rawProperties = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &rawProperties)) {
    // The iterator hands out a new reference on each round; owning it here releases it on the
    // `continue` path too.
    gtk::GVariantPtr properties(rawProperties);
    if (g_strcmp0(id, kShortcutId) != 0) continue;
    const gchar* description = nullptr;
    if (g_variant_lookup(properties.get(), "trigger_description", "&s", &description) &&
        description[0] != '\0') {
      trigger_ = description;
    }
  }
}

// Serves both subscriptions and tells them apart by the signal's name. The signature is checked
// before unpacking, since g_variant_get requires a matching format.
void PortalShortcut::onPortalSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* signal, GVariant* parameters, gpointer data) {
  auto* self = static_cast<PortalShortcut*>(data);
  if (g_strcmp0(signal, "ShortcutsChanged") == 0) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
    gtk::GVariantPtr shortcuts(g_variant_get_child_value(parameters, 1));
    self->readShortcuts(shortcuts.get());
    return;
  }
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  guint64 timestamp = 0;
  GVariant* rawOptions = nullptr;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &rawOptions);
  gtk::GVariantPtr options(rawOptions);
  // Activated comes from the portal's common object path, so the session and the shortcut id
  // inside the signal decide whether the press is ours.
  if (self->sessionPath_ != session || g_strcmp0(id, kShortcutId) != 0) return;
  // Newer portals hand over the right to raise our window with the press.
  const gchar* token = nullptr;
  if (!g_variant_lookup(options.get(), "activation_token", "&s", &token)) token = "";
  self->onPress_(token);
}

}  // namespace nuvrel
