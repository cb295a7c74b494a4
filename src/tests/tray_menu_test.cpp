#include "commands/tray_menu.h"

#include <gtest/gtest.h>

#include "tests/fakes.h"

namespace nuvrel {
namespace {

TEST(TrayLabels, CutsToFortyCodePoints) {
  const std::string arabic = "قفل";  // 3 code points, 6 bytes
  const std::string emoji = "🔒";     // 1 code point, 4 bytes
  struct Row {
    std::string label;
    std::string expected;
  };
  const Row rows[] = {
      {std::string(50, 'a'), std::string(40, 'a')},
      {std::string(40, 'b'), std::string(40, 'b')},
      {"", ""},
      {[&] {
         std::string text;
         for (int i = 0; i < 45; ++i) text += emoji;
         return text;
       }(),
       [&] {
         std::string text;
         for (int i = 0; i < 40; ++i) text += emoji;
         return text;
       }()},
      {[&] {
         std::string text;
         for (int i = 0; i < 15; ++i) text += arabic;
         return text;
       }(),
       [&] {
         std::string text;
         for (int i = 0; i < 13; ++i) text += arabic;
         return text + "ق";
       }()},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(firstCodePoints(row.label, kTrayLabelMaxCodePoints), row.expected) << row.label;
  }
}

using testing::RecordingTray;

Answer runTrayLabels(RecordingTray& tray, Json arguments) {
  testing::FakeHost host;
  host.tray = tray;
  Answer answer = host.send("tray_labels", std::move(arguments));
  tray = host.tray;
  return answer;
}

TEST(TrayLabels, SetsAllThreeOrStopsAtTheFirstFailure) {
  RecordingTray tray;
  Answer done = runTrayLabels(
      tray, {{"open", "Open " + std::string(45, 'x')}, {"lock", "Lock"}, {"quit", "Q"}});
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(*done, Json(nullptr));
  EXPECT_EQ(tray.labels[0], "Open " + std::string(35, 'x'));
  EXPECT_EQ(tray.labels[1], "Lock");
  EXPECT_EQ(tray.labels[2], "Q");

  RecordingTray failing;
  failing.failOn = TrayItem::Lock;
  Answer failed = runTrayLabels(failing, {{"open", "A"}, {"lock", "B"}, {"quit", "C"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "label refused");
  EXPECT_EQ(failing.labels, (std::array<std::string, 3>{"A", "l", "q"}));

  RecordingTray missing;
  EXPECT_FALSE(runTrayLabels(missing, {{"open", "A"}, {"lock", "B"}}).ok());
  EXPECT_EQ(missing.labels[0], "o");
}

TEST(TrayMenu, EachItemRunsItsAction) {
  struct Row {
    std::string id;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"open", {"forward"}},
      {"lock", {"lock tray"}},
      {"quit", {"lock quit", "quit"}},
      {"other", {}},
      {"", {}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> calls;
    const TrayActions actions{
        [&] { calls.push_back("forward"); },
        [&](std::string_view reason) { calls.push_back("lock " + std::string(reason)); },
        [&] { calls.push_back("quit"); }};
    EXPECT_EQ(runMenuItem(row.id, actions), !row.expected.empty()) << row.id;
    EXPECT_EQ(calls, row.expected) << row.id;
  }
}

}  // namespace
}  // namespace nuvrel
