#include <gdk/gdkwayland.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <string>

#include "page/content_policy.h"
#include "platform/app_data_dir.h"
#include "platform/desktop_shell.h"
#include "platform/linux/asset_scheme.h"
#include "platform/linux/display_shortcut.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/logind_lock_watch.h"
#include "platform/linux/page_channel.h"
#include "platform/linux/sni_tray.h"
#include "platform/linux/tray_icon.h"
#include "platform/linux/ui_thread.h"
#include "platform/linux/web_process_settings.h"

// A second start's activation token, as the launcher gave it.
static std::string& launchToken() {
  static std::string token;
  return token;
}

// GTK 3 hands a second start's activation token to the running instance and its window on X11
// only: on Wayland the second start sends it with the activation, and the running instance gives
// it to GDK before "activate" presents the window.
struct NuvrelApplication {
  GtkApplication parent;
};
struct NuvrelApplicationClass {
  GtkApplicationClass parent;
};
G_DEFINE_TYPE(NuvrelApplication, nuvrel_application, GTK_TYPE_APPLICATION)

static void nuvrel_application_before_emit(GApplication* application, GVariant* platformData) {
  G_APPLICATION_CLASS(nuvrel_application_parent_class)->before_emit(application, platformData);
  GdkDisplay* display = gdk_display_get_default();
  const gchar* token = nullptr;
  if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display) &&
      (g_variant_lookup(platformData, "activation-token", "&s", &token) ||
       g_variant_lookup(platformData, "desktop-startup-id", "&s", &token))) {
    gdk_wayland_display_set_startup_notification_id(display, token);
  }
}

static void nuvrel_application_add_platform_data(GApplication* application,
                                                 GVariantBuilder* builder) {
  G_APPLICATION_CLASS(nuvrel_application_parent_class)->add_platform_data(application, builder);
  if (!launchToken().empty() && g_utf8_validate(launchToken().c_str(), -1, nullptr)) {
    // Under both names: GTK's X11 side reads the older one.
    for (const char* key : {"activation-token", "desktop-startup-id"}) {
      g_variant_builder_add(builder, "{sv}", key, g_variant_new_string(launchToken().c_str()));
    }
  }
}

static void nuvrel_application_class_init(NuvrelApplicationClass* application) {
  G_APPLICATION_CLASS(application)->add_platform_data = nuvrel_application_add_platform_data;
  G_APPLICATION_CLASS(application)->before_emit = nuvrel_application_before_emit;
}

static void nuvrel_application_init(NuvrelApplication*) {}

namespace nuvrel {
namespace {

using gtk::adopt;
using gtk::GObjectPtr;

constexpr const char* kLockEvent = "nuvrel://lock";
constexpr int kTrayIconSize = 32;

class GtkDesktopShell final : public DesktopShell, public EventSink {
 public:
  GtkDesktopShell(AppContext context, LaunchOptions options, PageConnection& connection)
      : context_(std::move(context)),
        options_(options),
        connection_(connection),
        channel_(connection),
        actions_{[this] { bringForward(); },
                 [this](std::string_view reason) {
                   connection_.onLock();
                   emit(kLockEvent, Json(std::string(reason)));
                 },
                 [this] { quit(); }},
        tray_(actions_, context_.productName, kTrayIconSize, trayIconPixels(kTrayIconSize)),
        shortcut_([this](const std::string& activationToken) {
          bringForward(activationToken);
          emit("nuvrel://shortcut", Json(nullptr));
        }),
        lockWatch_([this](const char* reason, std::function<void()> done) {
          connection_.onLock();
          channel_.deliverEvent(kLockEvent, Json(reason).dump(), std::move(done));
        }) {}

  EventSink& events() override { return *this; }
  Tray& tray() override { return tray_; }
  GlobalShortcut& shortcut() override { return shortcut_; }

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
    runOnUi([this, event] { channel_.deliverEvent(event->first, event->second, [] {}); });
  }

  Result<int> run() override {
    // Wayland compositors and the desktop portals know a program by its desktop entry's name;
    // X11's window class stays the product name the desktop entry matches.
    g_set_prgname(context_.identifier.c_str());
    // GTK takes the launcher's token out of the environment when it opens the display.
    launchToken() = g_getenv("DESKTOP_STARTUP_ID") != nullptr ? g_getenv("DESKTOP_STARTUP_ID") : "";
    if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open display"};
    gdk_set_program_class(context_.productName.c_str());

    // The driver's launch must own its window, whatever else runs in this session.
    const GApplicationFlags flags =
        options_.automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
    app_ =
        adopt(GTK_APPLICATION(g_object_new(nuvrel_application_get_type(), "application-id",
                                           context_.identifier.c_str(), "flags", flags, nullptr)));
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
    gtk::GVariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", context_.identifier.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr));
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
    Result<Unit> built = shell->buildWindow();
    if (built) built = shell->setUpOutsideWays();
    if (!built) {
      shell->failure_ = built.error().message;
      g_application_quit(G_APPLICATION(shell->app_.get()));
    }
  }

  // The tray, the shortcut and the lock watch, once the window exists. Only the tray's failure
  // is fatal; without a tray host the program simply shows no icon.
  Result<Unit> setUpOutsideWays() {
    if (Result<Unit> started = tray_.start(); !started) return started.error();
    shortcut_.start();
    lockWatch_.start();
    return Unit{};
  }

  Result<Unit> buildWindow() {
    const std::string dataDir = (appDataDir(context_.identifier) / "webview").string();
    const std::string cacheDir = (appCacheDir(context_.identifier) / "webview").string();
    auto dataManager = adopt(webkit_website_data_manager_new(
        "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr));
    webContext_ = gtk::newLeanWebContext(dataManager.get());
    if (!webContext_) return Error{"failed to create the web view context"};
    gtk::followSystemLanguages(webContext_.get());

    registerAssetScheme(webContext_.get(), context_.assets);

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
    if (Result<Unit> listening = channel_.listen(content.get()); !listening) {
      return listening.error();
    }

    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext_.get(), "settings",
                     settings.get(), "user-content-manager", content.get(),
                     "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
    if (view == nullptr) return Error{"failed to create the web view"};
    view_ = WEBKIT_WEB_VIEW(view);
    channel_.setView(view_);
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

    // Realizing the view is when WebKit looks for a graphics driver in this process.
    gtk_widget_realize(view);
    gtk::showGraphicsDriversToChildProcesses();
    const std::string start = std::string(kAssetOrigin) + "/index.html";
    webkit_web_view_load_uri(view_, start.c_str());
    gtk_widget_show_all(window_);
    gtk_window_present(window);
    gtk_widget_grab_focus(view);
    return Unit{};
  }

  // On Wayland only a token from the desktop lets a window take the focus; GTK spends it on the
  // next presentation.
  void bringForward(const std::string& activationToken = {}) {
    if (window_ == nullptr) return;
    GdkDisplay* display = gtk_widget_get_display(window_);
    if (!activationToken.empty() && GDK_IS_WAYLAND_DISPLAY(display)) {
      gdk_wayland_display_set_startup_notification_id(display, activationToken.c_str());
    }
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

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (!isPrivateOriginUrl(uri)) {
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

  AppContext context_;
  LaunchOptions options_;
  PageConnection& connection_;
  std::string failure_;
  PageChannel channel_;
  TrayActions actions_;
  SniTray tray_;
  DisplayShortcut shortcut_;
  LogindLockWatch lockWatch_;
  std::atomic<bool> restart_ = false;
  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> webContext_;
  GtkWidget* window_ = nullptr;    // owned by the application
  WebKitWebView* view_ = nullptr;  // owned by the window
};

}  // namespace

void prepareDesktopProcess() {
  // The offline copy and a whole vault's listing cross the workers as texts of megabytes. Once one
  // such block is freed glibc raises its mmap threshold and serves the next ones from an arena per
  // thread, whose pages it keeps: the window's process would grow with every sync.
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  gtk::hideGraphicsDriversFromThisProcess();
  // A launcher on Wayland hands its xdg-activation token over in XDG_ACTIVATION_TOKEN; a second
  // start sends it on to the running instance, which spends it to take the focus.
  // Neither may reach the processes this one starts.
  const char* token = g_getenv("XDG_ACTIVATION_TOKEN");
  if (token != nullptr && token[0] != '\0' && g_getenv("DESKTOP_STARTUP_ID") == nullptr) {
    g_setenv("DESKTOP_STARTUP_ID", token, TRUE);
  }
  g_unsetenv("XDG_ACTIVATION_TOKEN");
}

std::unique_ptr<DesktopShell> createDesktopShell(AppContext context, LaunchOptions options,
                                                 PageConnection& connection) {
  return std::make_unique<GtkDesktopShell>(std::move(context), options, connection);
}

}  // namespace nuvrel
