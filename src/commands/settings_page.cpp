#include "commands/settings_page.h"

namespace nuvrel {

Answer openSettingsPage(Browser& browser, const std::string& serviceOrigin) {
  if (!browser.open(serviceOrigin + "/settings")) return Error{"open_failed"};
  return Json(nullptr);
}

Answer openLegalPage(Browser& browser, const std::string& serviceOrigin, const std::string& page) {
  // A fixed table: nothing the page sends becomes part of the address.
  const char* path = page == "terms" ? "/terms" : page == "privacy" ? "/privacy" : nullptr;
  if (path == nullptr) return Error{"unknown_page"};
  if (!browser.open(serviceOrigin + path)) return Error{"open_failed"};
  return Json(nullptr);
}

}  // namespace nuvrel
