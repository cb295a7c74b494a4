#pragma once

#include <memory>

#include "app/app_context.h"
#include "app/result.h"

namespace nuvrel {

struct LaunchOptions {
  // Test builds only: WebKitWebDriver started this process and will drive its view.
  bool automation = false;
};

// The native application shell: single-instance guard, the main window and its web view,
// and the event loop. One backend per operating system.
class DesktopShell {
 public:
  virtual ~DesktopShell() = default;

  // Runs until the program quits. An error is fatal for the process.
  virtual Result<int> run() = 0;
};

std::unique_ptr<DesktopShell> createDesktopShell(AppContext context, LaunchOptions options);

}  // namespace nuvrel
