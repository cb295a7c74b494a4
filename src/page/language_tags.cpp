/*
 * Reduces POSIX locale names to language tags. languageTags() skips the C locales and repeats,
 * while tagOf() cuts and checks one name and returns an empty string when it holds no language.
 */
#include "page/language_tags.h"

#include <algorithm>

namespace nuvrel {
namespace {

bool allLetters(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// "ll" or "lll", then optionally "_RR"; the codeset and modifier are dropped.
std::string tagOf(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  const size_t underscore = name.find('_');
  const std::string_view language = name.substr(0, underscore);
  if (language.size() < 2 || language.size() > 3 || !allLetters(language)) return {};
  std::string tag;
  // Setting bit 0x20 lower-cases an ASCII letter and clearing it upper-cases one; this holds only
  // because allLetters() has already passed.
  for (char c : language) tag += static_cast<char>(c | 0x20);
  if (underscore == std::string_view::npos) return tag;
  const std::string_view region = name.substr(underscore + 1);
  // An unusable region costs only the region: "es_419" gives "es".
  if (region.size() != 2 || !allLetters(region)) return tag;
  tag += '-';
  for (char c : region) tag += static_cast<char>(c & ~0x20);
  return tag;
}

}  // namespace

std::vector<std::string> languageTags(std::span<const std::string_view> localeNames) {
  std::vector<std::string> tags;
  for (std::string_view name : localeNames) {
    if (name == "C" || name == "POSIX" || name.starts_with("C.")) continue;
    std::string tag = tagOf(name);
    if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end())
      tags.push_back(std::move(tag));
  }
  return tags;
}

}  // namespace nuvrel
