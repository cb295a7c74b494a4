#include "page/language_tags.h"

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

std::vector<std::string> tagsOf(std::initializer_list<std::string_view> names) {
  return languageTags(std::span(names.begin(), names.size()));
}

TEST(LanguageTags, TurnsGlibLocaleNamesIntoTagsInOrder) {
  // What GLib lists for LANGUAGE=ar_IQ:en with LANG=C.UTF-8.
  EXPECT_EQ(tagsOf({"ar_IQ", "ar", "en", "C.UTF-8", "C"}),
            (std::vector<std::string>{"ar-IQ", "ar", "en"}));
  EXPECT_EQ(tagsOf({"ar_IQ.UTF-8@latin", "ar_IQ.UTF-8", "ar_IQ@latin", "ar_IQ", "ar.UTF-8", "ar"}),
            (std::vector<std::string>{"ar-IQ", "ar"}));
  EXPECT_EQ(tagsOf({"fr_FR", "fr"}), (std::vector<std::string>{"fr-FR", "fr"}));
}

TEST(LanguageTags, SkipsTheCLocaleAndNamesThatAreNoLanguage) {
  EXPECT_TRUE(tagsOf({"C.UTF-8", "C", "POSIX"}).empty());
  EXPECT_TRUE(tagsOf({}).empty());
  EXPECT_EQ(tagsOf({"x", "arabic", "a1_IQ", "en_U1", ""}), (std::vector<std::string>{"en"}));
}

}  // namespace
}  // namespace nuvrel
