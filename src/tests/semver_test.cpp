#include "update/semver.h"

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

TEST(SemVer, ParsesOnlyTheStrictForm) {
  for (const char* good : {"0.10.7", "1.0.0-alpha.1", "1.0.0+build.5", "1.0.0-rc.1+sha.abc",
                           "10.20.30", "1.0.0-0A.is.legal"}) {
    EXPECT_TRUE(parseSemVer(good).ok()) << good;
  }
  for (const char* bad : {"", "1", "1.0", "v1.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0+",
                          "1.0.0-a..b", "1.0.0.0", " 1.0.0", "1.0.x", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parseSemVer(bad).ok()) << bad;
  }
}

TEST(SemVer, PrecedenceFollowsTheSemverRules) {
  // Each row is strictly below the next (semver.org 2.0.0, clause 11).
  const char* ascending[] = {"0.10.6",      "0.10.7-alpha",  "0.10.7-alpha.1", "0.10.7-alpha.beta",
                             "0.10.7-beta", "0.10.7-beta.2", "0.10.7-beta.11", "0.10.7-rc.1",
                             "0.10.7",      "0.10.8",        "0.11.0",         "1.0.0"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const SemVer lower = *parseSemVer(ascending[i]);
    const SemVer higher = *parseSemVer(ascending[i + 1]);
    EXPECT_TRUE(compareSemVer(lower, higher) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compareSemVer(higher, lower) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
  EXPECT_TRUE(compareSemVer(*parseSemVer("0.10.7+other"), *parseSemVer("0.10.7")) == 0);
}

}  // namespace
}  // namespace nuvrel
