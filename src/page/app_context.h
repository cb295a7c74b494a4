#pragma once

#include <functional>
#include <string>

#include "base/result.h"
#include "page/asset_table.h"

namespace nuvrel {

struct WindowConfig {
  std::string label = "main";
  std::string title;
  int width = 1100;
  int height = 760;
  int minWidth = 380;
  int minHeight = 560;
};

// Everything the host needs to build its window, fixed before the event loop starts.
struct AppContext {
  std::string productName;
  std::string version;
  std::string identifier;
  std::string serviceOrigin;
  WindowConfig window;
  AssetTable assets;
  bool developerTools = false;
};

AppContext buildAppContext();

// Runs `build` on a thread with an 8 MiB stack and waits for it; the two failures are fatal
// start-up errors with fixed messages.
Result<AppContext> buildOnLargeStack(const std::function<AppContext()>& build);

inline constexpr const char* kThreadFailure = "unable to create thread with 8MiB stack";
inline constexpr const char* kContextPanic = "the generated context panicked during creation";

}  // namespace nuvrel
