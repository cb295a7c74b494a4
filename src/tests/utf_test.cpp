#include "base/utf.h"

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

TEST(Utf8, RefusesMalformedSequences) {
  const std::string malformed[] = {"\xC3",         "\x80",         "\xC0\xAF",
                                   "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                   "\xFF",         "a\xC3("};
  for (const std::string& bytes : malformed) {
    EXPECT_FALSE(isValidUtf8(bytes)) << bytes;
  }
  EXPECT_TRUE(isValidUtf8("plain, عربي, 🔑"));
  EXPECT_EQ(utf8WithReplacement("a\xFF"
                                "b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(Utf16, CountsSurrogatePairsAsTwoUnits) {
  EXPECT_EQ(utf16Length("a"), 1u);
  EXPECT_EQ(utf16Length("é"), 1u);
  EXPECT_EQ(utf16Length("🔑"), 2u);
  EXPECT_EQ(utf16Length("a🔑é"), 4u);
}

}  // namespace
}  // namespace nuvrel
