#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel {

// The page reads the system language from navigator.language. WebKit derives that from the C
// locale, which is "C" whenever the user's locale is not compiled on the machine; the user's
// language names (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, as GLib lists them) say it regardless.
// Turns those names into language tags, in order and without repeats: "ar_IQ.UTF-8@latin"
// gives "ar-IQ"; "C", "POSIX" and names that are not a language are skipped.
std::vector<std::string> languageTags(std::span<const std::string_view> localeNames);

}  // namespace nuvrel
