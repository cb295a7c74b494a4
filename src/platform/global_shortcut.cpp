#include "platform/global_shortcut.h"

namespace nuvrel {

namespace {

// "en", "en_GB", "en_GB.UTF-8", "en@latin": the language is what comes before the first separator.
std::string_view languageOf(std::string_view locale) {
  return locale.substr(0, locale.find_first_of("_.@"));
}

}  // namespace

std::string_view showWindowDescription(std::span<const std::string> languages) {
  for (const std::string& locale : languages) {
    const std::string_view language = languageOf(locale);
    if (language == "en") return "Show Nuvrel";
    if (language == "ar") break;
  }
  return "إظهار Nuvrel";
}

}  // namespace nuvrel
