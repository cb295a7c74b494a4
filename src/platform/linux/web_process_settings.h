#pragma once

#include <webkit2/webkit2.h>

#include "platform/linux/gobject_ptr.h"

namespace nuvrel::gtk {

// The one page this program shows is a single document that never navigates away: the web
// process keeps no back-forward or page cache, caches as a document viewer, and gives memory
// back early under pressure (it is never killed for it). Nothing here changes what the page can
// do. Call before the first web view exists: the processes read these settings when they start.
GObjectPtr<WebKitWebContext> newLeanWebContext(WebKitWebsiteDataManager* dataManager);

// navigator.language from the user's language settings, even when their locale is not installed.
void followSystemLanguages(WebKitWebContext* context);

// The view's share of the same: no back-forward cache, no GPU compositing.
void applyLeanViewSettings(WebKitSettings* settings);

// Without compositing, the window's process only shows the bitmaps the web process paints, so it
// needs no graphics driver; Mesa's, with the LLVM behind its software renderer, would cost it about
// 25 MiB. GTK and WebKit each look for a driver once, GTK when it starts and WebKit when the view
// is realized; until then the environment points both nowhere.
// Call first, while the process has a single thread: the variables are added to the environment
// here, and later only set back in place.
void hideGraphicsDriversFromThisProcess();
// Call once the view is realized and before it loads anything: the web process, started by the
// first load with this environment, paints through the driver.
void showGraphicsDriversToChildProcesses();

}  // namespace nuvrel::gtk
