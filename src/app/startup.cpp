#include "app/startup.h"

#include <unistd.h>

#include <cstring>
#include <iostream>

#include "app/host_services.h"
#include "base/build_config.h"
#include "page/app_context.h"
#include "platform/desktop_shell.h"
#include "platform/installer.h"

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
  prepareDesktopProcess();
  const LaunchOptions options = readLaunchOptions(argc, argv);
  // Read before anything can replace the file: afterwards the link names the deleted one.
  const std::filesystem::path executable = runningExecutable();

  Result<AppContext> context = buildOnLargeStack(buildAppContext);
  if (!context) return fatal(context.error().message);

  bool restart = false;
  Result<int> status = 0;
  {
    HostServices services(*context, build::kTestBuild, executable);
    std::unique_ptr<DesktopShell> shell =
        createDesktopShell(std::move(context).value(), options, services);
    services.attach(*shell);
    status = shell->run();
    restart = status && shell->restartRequested();
  }
  if (!status) return fatal("error while running Nuvrel: " + status.error().message);
  if (restart) {
    // An update replaced the file: start it by its path, as a fresh launch without arguments.
    const std::string path = executable.string();
    char* const arguments[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), arguments);
    return fatal("cannot restart Nuvrel: " + std::string(std::strerror(errno)));
  }
  return *status;
}

}  // namespace nuvrel
