#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace nuvrel {

// A semantic version (semver.org 2.0.0): MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD].
struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> prerelease;
  std::string build;
};

Result<SemVer> parseSemVer(std::string_view text);

// Precedence order: build metadata is ignored, a pre-release sorts below its release.
std::strong_ordering compareSemVer(const SemVer& a, const SemVer& b);

}  // namespace nuvrel
