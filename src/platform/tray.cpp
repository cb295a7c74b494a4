/*
 * Turns a menu id into the matching callback; quitting runs the lock callback before the quit
 * callback.
 */
#include "platform/tray.h"

namespace nuvrel {

void quitWithLock(const TrayActions& actions) {
  actions.lock("quit");
  actions.quit();
}

bool runMenuItem(std::string_view id, const TrayActions& actions) {
  if (id == "open") {
    actions.bringForward();
  } else if (id == "lock") {
    actions.lock("tray");
  } else if (id == "quit") {
    quitWithLock(actions);
  } else {
    return false;
  }
  return true;
}

}  // namespace nuvrel
