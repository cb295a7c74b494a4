/*
 * Turns the optional trigger text into a JSON answer, absence becoming null, not an error.
 */
#include "commands/shortcut_trigger.h"

namespace nuvrel {

Answer shortcutTrigger(const GlobalShortcut& shortcut) {
  std::optional<std::string> trigger = shortcut.trigger();
  if (!trigger) return Json(nullptr);
  return Json(*trigger);
}

}  // namespace nuvrel
