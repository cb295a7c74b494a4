#pragma once

#include <string>

#include "base/json.h"
#include "platform/browser.h"

namespace nuvrel {

// "open_settings_page": the account settings page of the service in the default browser.
Answer openSettingsPage(Browser& browser, const std::string& serviceOrigin);

// "open_legal_page": the service's terms ("terms") or privacy policy ("privacy") in the default
// browser. The page names one of the two; the address is the host's own.
Answer openLegalPage(Browser& browser, const std::string& serviceOrigin, const std::string& page);

}  // namespace nuvrel
