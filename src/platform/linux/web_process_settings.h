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

}  // namespace nuvrel::gtk
