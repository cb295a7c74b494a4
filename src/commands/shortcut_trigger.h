#pragma once

#include "base/json.h"
#include "platform/global_shortcut.h"

namespace nuvrel {

// "shortcut_trigger": the global shortcut's trigger as the desktop reported it, or null while the
// program has none on this desktop.
Answer shortcutTrigger(const GlobalShortcut& shortcut);

}  // namespace nuvrel
