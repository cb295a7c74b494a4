#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "bridge/events.h"
#include "page/app_context.h"
#include "platform/global_shortcut.h"
#include "platform/tray.h"

namespace nuvrel {

struct LaunchOptions {
  // Test builds only: WebKitWebDriver started this process and will drive its view.
  bool automation = false;
};

// The host's side of the page bridge, called by the shell on the UI thread.
class PageConnection {
 public:
  virtual ~PageConnection() = default;

  // One message from the page of our private origin. `reply` takes the answer text and must be
  // called exactly once; it may be called from any thread.
  virtual void onPageMessage(std::string message, std::function<void(std::string)> reply) = 0;

  // The event loop is about to end; the display is still there.
  virtual void onQuit() = 0;

  // The page is about to be told to lock (tray, session lock, sleep): what the host holds for it
  // reaches the disk first.
  virtual void onLock() = 0;
};

// The native application shell: single-instance guard, the main window and its web view,
// the page bridge, and the event loop. One backend per operating system.
class DesktopShell {
 public:
  virtual ~DesktopShell() = default;

  // Runs until the program quits. An error is fatal for the process.
  virtual Result<int> run() = 0;

  // Pushes host events to the page; usable from any thread once the shell exists.
  virtual EventSink& events() = 0;

  // The tray icon's menu; the commands use it on the UI thread only.
  virtual Tray& tray() = 0;

  // The global shortcut as the desktop granted it; the commands use it on the UI thread only.
  virtual GlobalShortcut& shortcut() = 0;

  // Ends the event loop in an orderly way so that the caller starts the program again; callable
  // from any thread.
  virtual void requestRestart() = 0;
  virtual bool restartRequested() const = 0;
};

// First thing in the process, while it has a single thread: the backend may set what the toolkit
// reads from the environment when it starts.
void prepareDesktopProcess();

std::unique_ptr<DesktopShell> createDesktopShell(AppContext context, LaunchOptions options,
                                                 PageConnection& connection);

}  // namespace nuvrel
