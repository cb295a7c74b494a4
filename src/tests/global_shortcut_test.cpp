#include "platform/global_shortcut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes.h"

namespace nuvrel {
namespace {

TEST(ShortcutTrigger, AnswersWhatTheDesktopGrantedOrNull) {
  struct Row {
    std::optional<std::string> granted;
    Json expected;
  };
  const Row rows[] = {
      {std::nullopt, Json(nullptr)},
      {"Ctrl+Shift+Space", Json("Ctrl+Shift+Space")},
      // The person chose another combination in the desktop's dialog.
      {"Super+Alt+N", Json("Super+Alt+N")},
  };
  for (const Row& row : rows) {
    testing::FakeHost host;
    host.shortcut.granted = row.granted;
    Answer answer = host.send("shortcut_trigger", nullptr);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, row.expected);
  }
}

TEST(ShowWindowDescription, FollowsTheFirstLanguageTheInterfaceSpeaks) {
  const std::string english = "Show Nuvrel";
  const std::string arabic = "إظهار Nuvrel";
  struct Row {
    std::vector<std::string> languages;
    std::string expected;
  };
  const Row rows[] = {
      {{"en_GB.UTF-8", "en_GB", "en", "C"}, english},
      {{"en@latin", "C"}, english},
      {{"ar_IQ.UTF-8", "ar_IQ", "ar", "en", "C"}, arabic},
      // German is not spoken by the interface; English, next in line, is.
      {{"de_DE", "de", "en", "C"}, english},
      {{"de_DE", "de", "C"}, arabic},
      {{"C"}, arabic},
      {{}, arabic},
      // "eng" is not English.
      {{"eng", "C"}, arabic},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(showWindowDescription(row.languages), row.expected)
        << (row.languages.empty() ? "(none)" : row.languages.front());
  }
}

}  // namespace
}  // namespace nuvrel
