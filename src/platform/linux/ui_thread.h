#pragma once

#include <functional>

namespace nuvrel {

bool onUiThread();

// Runs `work` on the UI thread: now when already there, else from the event loop.
void runOnUi(std::function<void()> work);

}  // namespace nuvrel
