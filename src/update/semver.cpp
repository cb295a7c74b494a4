/*
 * Parses semantic versions strictly and orders them by precedence. The text is taken apart from
 * the right, build first, then pre-release, then the three numbers, and any part that breaks the
 * grammar refuses the whole version. Comparison relies on what parsing guarantees, above all that
 * numeric identifiers carry no leading zeros.
 */
#include "update/semver.h"

#include <algorithm>
#include <charconv>

namespace nuvrel {

namespace {

bool isDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part: digits without a leading zero, fitting 64 bits.
bool parseNumber(std::string_view text, uint64_t& value) {
  if (!isDigits(text) || (text.size() > 1 && text[0] == '0')) return false;
  // The range error of from_chars refuses numbers beyond 64 bits, such as 18446744073709551616.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Gives at least one part, and keeps empty ones: "1..2" becomes "1", "" and "2". Callers depend on
// this to refuse stray separators.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

Result<SemVer> parseSemVer(std::string_view text) {
  const Error invalid{"invalid version \"" + std::string(text) + "\""};
  SemVer version;
  std::string_view rest = text;
  // The build goes first because it may contain dashes: in "1.0.0+a-b" the dash starts no
  // pre-release.
  if (const size_t plus = rest.find('+'); plus != std::string_view::npos) {
    const std::string_view build = rest.substr(plus + 1);
    for (std::string_view part : split(build, '.')) {
      if (!isIdentifier(part)) return invalid;
    }
    version.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  if (const size_t dash = rest.find('-'); dash != std::string_view::npos) {
    for (std::string_view part : split(rest.substr(dash + 1), '.')) {
      // "rc.01" is refused but "rc.0" and "rc.01a" pass. Build identifiers above may have leading
      // zeros, as they take no part in ordering.
      if (!isIdentifier(part) || (isDigits(part) && part.size() > 1 && part[0] == '0')) {
        return invalid;
      }
      version.prerelease.emplace_back(part);
    }
    rest = rest.substr(0, dash);
  }
  const std::vector<std::string_view> core = split(rest, '.');
  if (core.size() != 3 || !parseNumber(core[0], version.major) ||
      !parseNumber(core[1], version.minor) || !parseNumber(core[2], version.patch)) {
    return invalid;
  }
  return version;
}

std::strong_ordering compareSemVer(const SemVer& a, const SemVer& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  // An empty list means a full release, which ranks higher: 1.0.0-rc.1 against 1.0.0 gives less,
  // the reverse greater.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    return b.prerelease.size() == 0
               ? (a.prerelease.empty() ? std::strong_ordering::equal : std::strong_ordering::less)
               : std::strong_ordering::greater;
  }
  // The first differing identifier decides: rc.9 is below rc.10 by length, and alpha.1 is below
  // alpha.beta because a number meets a word.
  for (size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
    const std::string& x = a.prerelease[i];
    const std::string& y = b.prerelease[i];
    const bool xNumeric = isDigits(x);
    const bool yNumeric = isDigits(y);
    if (xNumeric && yNumeric) {
      // No leading zeros: the longer number is the larger one.
      if (auto order = x.size() <=> y.size(); order != 0) return order;
      if (auto order = x <=> y; order != 0) return order;
    } else if (xNumeric != yNumeric) {
      // Numeric identifiers sort below alphanumeric ones.
      return xNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto order = x <=> y; order != 0) {
      return order;
    }
  }
  // All shared identifiers are equal, so the longer list wins: alpha is below alpha.1.
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace nuvrel
