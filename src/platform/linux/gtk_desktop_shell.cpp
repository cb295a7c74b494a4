#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <mutex>
#include <string>

#include <atomic>

#include "app/content_policy.h"
#include "app/secure_wipe.h"
#include "commands/tray_menu.h"
#include "platform/app_data_dir.h"
#include "platform/desktop_shell.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/logind_lock_watch.h"
#include "platform/linux/sni_tray.h"
#include "platform/linux/web_process_settings.h"
#include "platform/linux/x11_shortcut.h"

namespace nuvrel {
namespace {

using gtk::adopt;
using gtk::GObjectPtr;

// The name under which the page finds the bridge: window.webkit.messageHandlers.nuvrel.
constexpr const char* kBridgeHandler = "nuvrel";

// Receives an event in the page. The name and the payload's JSON text arrive as arguments of
// the function, so nothing that came from elsewhere is ever spliced into script text.
constexpr const char* kEventScript =
    "const receive = window.__nuvrelHostEvent;\n"
    "if (typeof receive === \"function\") receive(name, payload);";

constexpr const char* kRefusedEnvelope =
    R"({"ok":false,"error":"refused: not the program's page"})";
constexpr const char* kMalformedEnvelope = R"({"ok":false,"error":"malformed request"})";
constexpr const char* kNoAnswerEnvelope = R"({"ok":false,"error":"no answer"})";

constexpr const char* kLockEvent = "nuvrel://lock";
constexpr int kTrayIconSize = 32;

// The program's logo at the tray's size in the item's pixel format (ARGB32, network byte order);
// empty when it cannot be drawn, and the icon goes without an image.
std::vector<uint8_t> trayIconPixels(const AssetTable& assets) {
  Result<ServedAsset> logo = assets.serve("/logo.svg");
  if (!logo) return {};
  auto loader = adopt(gdk_pixbuf_loader_new());
  gdk_pixbuf_loader_set_size(loader.get(), kTrayIconSize, kTrayIconSize);
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(logo->body.data()), logo->body.size(), nullptr);
  if (!gdk_pixbuf_loader_close(loader.get(), nullptr) || !written) return {};
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (image == nullptr || gdk_pixbuf_get_width(image) != kTrayIconSize ||
      gdk_pixbuf_get_height(image) != kTrayIconSize || gdk_pixbuf_get_bits_per_sample(image) != 8) {
    return {};
  }
  const int channels = gdk_pixbuf_get_n_channels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  std::vector<uint8_t> argb;
  argb.reserve(kTrayIconSize * kTrayIconSize * 4);
  for (int y = 0; y < kTrayIconSize; ++y) {
    for (int x = 0; x < kTrayIconSize; ++x) {
      const guchar* pixel = pixels + y * stride + x * channels;
      argb.push_back(channels == 4 ? pixel[3] : 0xFF);
      argb.insert(argb.end(), {pixel[0], pixel[1], pixel[2]});
    }
  }
  return argb;
}

bool onUiThread() { return g_main_context_is_owner(g_main_context_default()); }

// Runs `work` on the UI thread: now when already there, else from the event loop.
void runOnUi(std::function<void()> work) {
  if (onUiThread()) {
    work();
    return;
  }
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The WebKit side of one request: the reply object and the script context its value lives in.
struct ReplyHandle {
  ReplyHandle(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply(webkit_script_message_reply_ref(reply)),
        context(JSC_CONTEXT(g_object_ref(context))) {}
  ~ReplyHandle() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  ReplyHandle(const ReplyHandle&) = delete;
  ReplyHandle& operator=(const ReplyHandle&) = delete;

  void deliver(const std::string& envelope) {
    auto value = adopt(jsc_value_new_string(context, envelope.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }

  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// Answers a request exactly once: the first answer wins, later ones are dropped, and a request
// that is dropped without an answer is answered with an error.
class OnceReply {
 public:
  explicit OnceReply(std::unique_ptr<ReplyHandle> handle) : handle_(std::move(handle)) {}
  ~OnceReply() {
    if (handle_) send(std::move(handle_), kNoAnswerEnvelope);
  }
  OnceReply(const OnceReply&) = delete;
  OnceReply& operator=(const OnceReply&) = delete;

  void answer(std::string envelope) {
    std::unique_ptr<ReplyHandle> handle;
    {
      std::lock_guard lock(mutex_);
      handle = std::move(handle_);
    }
    if (handle) send(std::move(handle), std::move(envelope));
  }

 private:
  static void send(std::unique_ptr<ReplyHandle> handle, std::string envelope) {
    auto shared = std::make_shared<std::pair<std::unique_ptr<ReplyHandle>, std::string>>(
        std::move(handle), std::move(envelope));
    runOnUi([shared] {
      shared->first->deliver(shared->second);
      // The answer may carry a stored secret or a response body.
      wipe(shared->second);
    });
  }

  std::mutex mutex_;
  std::unique_ptr<ReplyHandle> handle_;
};

class GtkDesktopShell final : public DesktopShell, public EventSink {
 public:
  GtkDesktopShell(AppContext context, LaunchOptions options, PageConnection& connection)
      : context_(std::move(context)),
        options_(options),
        connection_(connection),
        actions_{[this] { bringForward(); },
                 [this](std::string_view reason) { emit(kLockEvent, Json(std::string(reason))); },
                 [this] { quit(); }},
        tray_(actions_, context_.productName, kTrayIconSize, trayIconPixels(context_.assets)),
        shortcut_([this] {
          bringForward();
          emit("nuvrel://shortcut", Json(nullptr));
        }),
        lockWatch_([this](const char* reason, std::function<void()> done) {
          deliverEvent(kLockEvent, Json(reason).dump(), std::move(done));
        }) {}

  EventSink& events() override { return *this; }
  Tray& tray() override { return tray_; }

  void requestRestart() override {
    runOnUi([this] {
      restart_ = true;
      quit();
    });
  }
  bool restartRequested() const override { return restart_; }

  void emit(std::string_view name, const Json& payload) override {
    auto event = std::make_shared<std::pair<std::string, std::string>>(
        std::string(name), payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    runOnUi([this, event] { deliverEvent(event->first, event->second, [] {}); });
  }

  Result<int> run() override {
    if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open display"};

    // The driver's launch must own its window, whatever else runs in this session.
    const GApplicationFlags flags =
        options_.automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
    app_ = adopt(gtk_application_new(context_.identifier.c_str(), flags));
    g_signal_connect(app_.get(), "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(app_.get(), "shutdown", G_CALLBACK(onShutdown), this);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      g_unix_signal_add(signal, onQuitSignal, this);
    }

    // No arguments reach GApplication: the program takes none of its own.
    char* argv[] = {const_cast<char*>("nuvrel"), nullptr};
    const int status = g_application_run(G_APPLICATION(app_.get()), 1, argv);
    if (!failure_.empty()) return Error{failure_};
    if (restart_) releaseInstanceName();
    return status;
  }

 private:
  void quit() {
    if (app_) g_application_quit(G_APPLICATION(app_.get()));
  }

  // The restarted program must become the primary instance: give the name back now rather than
  // when the bus notices this process is gone.
  void releaseInstanceName() {
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_.get()));
    if (bus == nullptr || options_.automation) return;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", context_.identifier.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }

  // A session logout (SIGTERM) and an interrupt take the tray's "quit" path.
  static gboolean onQuitSignal(gpointer self) {
    quitWithLock(static_cast<GtkDesktopShell*>(self)->actions_);
    return G_SOURCE_CONTINUE;
  }

  static void onShutdown(GApplication*, gpointer self) {
    auto* shell = static_cast<GtkDesktopShell*>(self);
    if (shell->window_ != nullptr) shell->connection_.onQuit();
  }

  // First activation builds the window; later ones come from a second launch.
  static void onActivate(GtkApplication*, gpointer self) {
    auto* shell = static_cast<GtkDesktopShell*>(self);
    if (shell->window_ != nullptr) {
      shell->bringForward();
      return;
    }
    Result<bool> built = shell->buildWindow();
    if (built) built = shell->setUpOutsideWays();
    if (!built) {
      shell->failure_ = built.error().message;
      g_application_quit(G_APPLICATION(shell->app_.get()));
    }
  }

  // The tray, the shortcut and the lock watch, once the window exists. Only the tray's failure
  // is fatal; without a tray host the program simply shows no icon.
  Result<bool> setUpOutsideWays() {
    if (Result<Unit> started = tray_.start(); !started) return started.error();
    shortcut_.grab();
    lockWatch_.start();
    return true;
  }

  Result<bool> buildWindow() {
    const std::string dataDir = (appDataDir(context_.identifier) / "webview").string();
    const std::string cacheDir = (appCacheDir(context_.identifier) / "webview").string();
    auto dataManager = adopt(webkit_website_data_manager_new(
        "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr));
    webContext_ = gtk::newLeanWebContext(dataManager.get());
    if (!webContext_) return Error{"failed to create the web view context"};

    const std::string scheme(kAssetSchemeName);
    webkit_web_context_register_uri_scheme(webContext_.get(), scheme.c_str(), onAssetRequest, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(webContext_.get());
    // Secure so that WebCrypto is available; CORS-enabled so module scripts load.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    if (options_.automation) {
      webkit_web_context_set_automation_allowed(webContext_.get(), TRUE);
      g_signal_connect(webContext_.get(), "automation-started", G_CALLBACK(onAutomationStarted),
                       this);
    }

    auto settings = adopt(webkit_settings_new());
    g_object_set(
        settings.get(), "enable-developer-extras", context_.developerTools ? TRUE : FALSE,
        "javascript-can-access-clipboard", FALSE, "javascript-can-open-windows-automatically",
        FALSE, "enable-back-forward-navigation-gestures", FALSE,
        "enable-write-console-messages-to-stdout", context_.developerTools ? TRUE : FALSE, nullptr);
    gtk::applyLeanViewSettings(settings.get());

    auto content = adopt(webkit_user_content_manager_new());
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            content.get(), kBridgeHandler, nullptr)) {
      return Error{"failed to register the page bridge"};
    }
    const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
    g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(onPageMessage), this);

    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext_.get(), "settings",
                     settings.get(), "user-content-manager", content.get(),
                     "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
    if (view == nullptr) return Error{"failed to create the web view"};
    view_ = WEBKIT_WEB_VIEW(view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(onCreateWindow), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessGone), this);
    if (options_.automation) {
      // The driver ends its session by closing the view: that is the end of this process.
      g_signal_connect(view, "close", G_CALLBACK(onAutomationClose), this);
    }

    window_ = gtk_application_window_new(app_.get());
    if (window_ == nullptr) return Error{"failed to create the window"};
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_widget_set_name(window_, context_.window.label.c_str());
    gtk_window_set_title(window, context_.window.title.c_str());
    // Installed from its package, the icon theme has the program's icon under its identifier.
    const char* iconName = context_.identifier.c_str();
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), iconName)) {
      gtk_window_set_icon_name(window, iconName);
      tray_.setIconName(iconName);
    }
    gtk_window_set_default_size(window, context_.window.width, context_.window.height);
    GdkGeometry limits{};
    limits.min_width = context_.window.minWidth;
    limits.min_height = context_.window.minHeight;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, TRUE);
    gtk_container_add(GTK_CONTAINER(window_), view);
    g_signal_connect(window_, "delete-event", G_CALLBACK(onCloseRequest), this);

    const std::string start = std::string(kAssetOrigin) + "/index.html";
    webkit_web_view_load_uri(view_, start.c_str());
    gtk_widget_show_all(window_);
    gtk_window_present(window);
    gtk_widget_grab_focus(view);
    return true;
  }

  void bringForward() {
    if (window_ == nullptr) return;
    gtk_widget_show(window_);
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
  }

  // Closing hides the window while a tray icon can bring it back; the page and the vault state
  // it holds live on. Without a tray host nothing could, so closing quits.
  static gboolean onCloseRequest(GtkWidget* window, GdkEvent*, gpointer self) {
    auto* shell = static_cast<GtkDesktopShell*>(self);
    if (shell->tray_.shown()) {
      gtk_widget_hide(window);
    } else {
      quitWithLock(shell->actions_);
    }
    return TRUE;
  }

  static void onAssetRequest(WebKitURISchemeRequest* request, gpointer self) {
    auto* shell = static_cast<GtkDesktopShell*>(self);
    const char* path = webkit_uri_scheme_request_get_path(request);
    Result<ServedAsset> asset = shell->context_.assets.serve(path != nullptr ? path : "/");
    const bool found = asset.ok();
    std::string body = found ? std::move(asset->body) : "404 not found\n";
    gtk::GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response =
        adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The content type travels in the headers too: WebKit reads it from there once they are set.
    const char* contentType = found ? asset->contentType.c_str() : "text/plain";
    soup_message_headers_append(headers, "Content-Type", contentType);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (found && asset->contentSecurityPolicy) {
      soup_message_headers_append(headers, "Content-Security-Policy",
                                  asset->contentSecurityPolicy->c_str());
    }
    if (!found) webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_response_set_content_type(response.get(), contentType);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (!isPrivateOrigin(uri)) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
        return FALSE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        return FALSE;
    }
    return FALSE;
  }

  // Every message gets exactly one answer; only our own page's messages reach the host.
  static gboolean onPageMessage(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer self) {
    auto* shell = static_cast<GtkDesktopShell*>(self);
    auto once = std::make_shared<OnceReply>(
        std::make_unique<ReplyHandle>(reply, jsc_value_get_context(value)));
    const char* page = shell->view_ != nullptr ? webkit_web_view_get_uri(shell->view_) : nullptr;
    if (!isPrivateOrigin(page)) {
      once->answer(kRefusedEnvelope);
      return TRUE;
    }
    if (!jsc_value_is_string(value)) {
      once->answer(kMalformedEnvelope);
      return TRUE;
    }
    gtk::GCharPtr text(jsc_value_to_string(value));
    std::string message(text.get());
    wipe(text.get(), message.size());
    shell->connection_.onPageMessage(
        std::move(message), [once](std::string envelope) { once->answer(std::move(envelope)); });
    return TRUE;
  }

  // `done` runs on the UI thread once the page's listener has returned, or at once when there is
  // no page to take the event.
  void deliverEvent(const std::string& name, const std::string& payload,
                    std::function<void()> done) {
    if (view_ == nullptr || !isPrivateOrigin(webkit_web_view_get_uri(view_))) {
      done();
      return;
    }
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    webkit_web_view_call_async_javascript_function(
        view_, kEventScript, -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void()>> then(static_cast<std::function<void()>*>(data));
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(view), result, nullptr);
          if (value != nullptr) g_object_unref(value);
          (*then)();
        },
        new std::function<void()>(std::move(done)));
  }

  static bool isPrivateOrigin(const char* uri) {
    if (uri == nullptr) return false;
    const std::string_view text(uri);
    const std::string prefix = std::string(kAssetOrigin) + "/";
    return text.substr(0, prefix.size()) == prefix || text == kAssetOrigin;
  }

  static GtkWidget* onCreateWindow(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
  }

  static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
  }

  // A crashed page process would leave a blank window; load the page again.
  static void onWebProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
    const std::string start = std::string(kAssetOrigin) + "/index.html";
    webkit_web_view_load_uri(view, start.c_str());
  }

  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self) {
    auto* shell = static_cast<GtkDesktopShell*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, shell->context_.productName.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateView), self);
  }

  static void onAutomationClose(WebKitWebView*, gpointer self) {
    g_application_quit(G_APPLICATION(static_cast<GtkDesktopShell*>(self)->app_.get()));
  }

  // The driver gets our own main view, never a second one.
  static WebKitWebView* onAutomationCreateView(WebKitAutomationSession*, gpointer self) {
    return static_cast<GtkDesktopShell*>(self)->view_;
  }

  static constexpr std::string_view kAssetSchemeName = kAssetScheme;

  AppContext context_;
  LaunchOptions options_;
  PageConnection& connection_;
  std::string failure_;
  TrayActions actions_;
  SniTray tray_;
  X11Shortcut shortcut_;
  LogindLockWatch lockWatch_;
  std::atomic<bool> restart_ = false;
  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> webContext_;
  GtkWidget* window_ = nullptr;    // owned by the application
  WebKitWebView* view_ = nullptr;  // owned by the window
};

}  // namespace

std::unique_ptr<DesktopShell> createDesktopShell(AppContext context, LaunchOptions options,
                                                 PageConnection& connection) {
  return std::make_unique<GtkDesktopShell>(std::move(context), options, connection);
}

}  // namespace nuvrel
