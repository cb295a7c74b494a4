#pragma once

#include <string>

#include "base/json.h"
#include "platform/browser.h"

namespace nuvrel {

// "open_settings_page": the account settings page of the service in the default browser.
Answer openSettingsPage(Browser& browser, const std::string& serviceOrigin);

}  // namespace nuvrel
