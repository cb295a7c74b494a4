#include "commands/settings_page.h"

namespace nuvrel {

Answer openSettingsPage(Browser& browser, const std::string& serviceOrigin) {
  if (!browser.open(serviceOrigin + "/settings")) return Error{"open_failed"};
  return Json(nullptr);
}

}  // namespace nuvrel
