/*
 * Hands work to the thread that owns GLib's default main context.
 */
#include "platform/linux/ui_thread.h"

#include <glib.h>

#include <memory>

namespace nuvrel {

bool onUiThread() { return g_main_context_is_owner(g_main_context_default()); }

void runOnUi(std::function<void()> work) {
  if (onUiThread()) {
    work();
    return;
  }
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  // The destroy callback frees the function, even if the source is removed before it ran.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned.release(), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace nuvrel
