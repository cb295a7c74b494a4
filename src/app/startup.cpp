#include "app/startup.h"

#include <cstring>
#include <iostream>

#include "app/app_context.h"
#include "app/build_config.h"
#include "app/host_services.h"
#include "http/curl_transport.h"
#include "platform/desktop_shell.h"

namespace nuvrel {

namespace {

LaunchOptions readLaunchOptions(int argc, char** argv) {
  LaunchOptions options;
  if constexpr (build::kTestBuild) {
    // WebKitWebDriver starts the browser binary with this flag.
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
    }
  }
  return options;
}

int fatal(const std::string& message) {
  std::cerr << message << std::endl;
  return 1;
}

}  // namespace

int runHost(int argc, char** argv) {
  const LaunchOptions options = readLaunchOptions(argc, argv);

  Result<AppContext> context = buildOnLargeStack(buildAppContext);
  if (!context) return fatal(context.error().message);

  // Before any thread exists: libcurl's global set-up is not thread-safe.
  initialiseCurl();
  HostServices services(*context, build::kTestBuild);
  std::unique_ptr<DesktopShell> shell =
      createDesktopShell(std::move(context).value(), options, services);
  services.attach(shell->events());
  Result<int> status = shell->run();
  if (!status) return fatal("error while running Nuvrel: " + status.error().message);
  return *status;
}

}  // namespace nuvrel
