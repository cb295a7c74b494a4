/*
 * Tests the guard that removes a copied text from the clipboard after thirty seconds or at quit. A
 * fake clipboard and a clock moved by hand stand in for the system, so the tests set the exact
 * moment of each clear. The main question throughout is whether the present content still counts
 * as the guard's own copy, and so may be emptied.
 */
#include "commands/clipboard_copy.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace nuvrel {
namespace {

using namespace std::chrono_literals;

class ClipboardClear : public ::testing::Test {
 protected:
  // The guard is built from the two fakes, so it is declared after them and destroyed before them.
  testing::FakeClipboard clipboard;
  testing::FakeScheduler clock;
  ClipboardGuard guard{clipboard, clock};
};

TEST_F(ClipboardClear, ClearsThirtySecondsAfterTheCopy) {
  // A successful copy answers with null.
  ASSERT_EQ(*guard.copy("hunter2"), nullptr);
  EXPECT_EQ(clipboard.content, "hunter2");
  clock.advance(29'999ms);
  EXPECT_EQ(clipboard.content, "hunter2");
  clock.advance(1ms);
  EXPECT_EQ(clipboard.content, std::nullopt);
}

TEST_F(ClipboardClear, TwoCopiesTenSecondsApartClearThirtySecondsAfterTheSecond) {
  ASSERT_TRUE(guard.copy("first").ok());
  clock.advance(10s);
  ASSERT_TRUE(guard.copy("second").ok());
  clock.advance(20s);  // the first copy's clear comes and finds the clipboard changed
  EXPECT_EQ(clipboard.content, "second");
  clock.advance(9'999ms);
  EXPECT_EQ(clipboard.content, "second");
  // The second copy was made at 10 s, so its clear is due at 40 s: 10 + 20 + 9.999 + 0.001.
  clock.advance(1ms);
  EXPECT_EQ(clipboard.content, std::nullopt);
  // Only the second timer emptied the clipboard; the first left it alone.
  EXPECT_EQ(clipboard.empties, 1);
}

TEST_F(ClipboardClear, AForeignCopyInBetweenIsLeftInPlace) {
  ASSERT_TRUE(guard.copy("secret").ok());
  clock.advance(10s);
  clipboard.copyElsewhere("the user's own text");
  clock.advance(30s);
  EXPECT_EQ(clipboard.content, "the user's own text");
  EXPECT_EQ(clipboard.empties, 0);
}

TEST_F(ClipboardClear, OurTextReOwnedByAnotherProgramIsStillCleared) {
  // A clipboard manager takes the clipboard over with the very text we placed.
  ASSERT_TRUE(guard.copy("hunter2").ok());
  clipboard.copyElsewhere("hunter2");
  clock.advance(30s);
  EXPECT_EQ(clipboard.content, std::nullopt);
  EXPECT_EQ(clipboard.empties, 1);

  ASSERT_TRUE(guard.copy("hunter3").ok());
  clipboard.copyElsewhere("hunter3");
  guard.clearAtQuit();
  EXPECT_EQ(clipboard.content, std::nullopt);

  // Other text, even a near one, stays.
  ASSERT_TRUE(guard.copy("hunter4").ok());
  // The trailing space makes it another text, so the comparison must cover the whole content.
  clipboard.copyElsewhere("hunter4 ");
  clock.advance(30s);
  EXPECT_EQ(clipboard.content, "hunter4 ");
  // Still the two clears from above.
  EXPECT_EQ(clipboard.empties, 2);
}

TEST_F(ClipboardClear, AnotherProgramsCopyThatMayNotBeReadIsEmptiedAsPossiblyOurs) {
  clipboard.unreadable = true;
  // Without reading, the guard cannot tell these two apart, so it must empty the clipboard for
  // both rather than leave its own text behind.
  for (const char* later : {"hunter2", "the user's own text"}) {
    ASSERT_TRUE(guard.copy("hunter2").ok());
    clipboard.copyElsewhere(later);
    clock.advance(30s);
    EXPECT_EQ(clipboard.content, std::nullopt) << later;
  }
  // Our own copy is still known by its sequence number, with no reading.
  ASSERT_TRUE(guard.copy("hunter2").ok());
  guard.clearAtQuit();
  EXPECT_EQ(clipboard.content, std::nullopt);
  // Two from the loop and one at quit.
  EXPECT_EQ(clipboard.empties, 3);
}

TEST_F(ClipboardClear, AnEmptyTextIsPlacedAndClearedToo) {
  ASSERT_TRUE(guard.copy("").ok());
  EXPECT_EQ(clipboard.content, "");
  clock.advance(30s);
  EXPECT_EQ(clipboard.content, std::nullopt);
}

TEST_F(ClipboardClear, AFailedPlacementIsAnsweredAndSchedulesNothing) {
  const struct {
    bool busy;
    std::optional<std::string> placeFailure;
    const char* error;
  } rows[] = {
      {true, std::nullopt, "clipboard busy"},
      {false, "cannot take ownership of the clipboard", "cannot take ownership of the clipboard"},
  };
  for (const auto& row : rows) {
    // Gives each row known content, so a failed copy that emptied or replaced it would show.
    clipboard.copyElsewhere("unchanged");
    clipboard.busy = row.busy;
    clipboard.placeFailure = row.placeFailure;
    Answer answer = guard.copy("never placed");
    ASSERT_FALSE(answer.ok()) << row.error;
    EXPECT_EQ(answer.error().message, row.error);
    // A timer left behind by a failed copy could later clear something the guard never placed.
    EXPECT_TRUE(clock.timers.empty()) << row.error;
    EXPECT_EQ(clipboard.content, "unchanged") << row.error;
  }
}

TEST_F(ClipboardClear, ABusyClipboardAtClearTimeIsLeftAloneSilently) {
  ASSERT_TRUE(guard.copy("secret").ok());
  clipboard.busy = true;
  clock.advance(30s);
  EXPECT_EQ(clipboard.content, "secret");
  EXPECT_TRUE(clock.timers.empty()) << "no second try";
}

TEST_F(ClipboardClear, QuittingClearsACopyThatIsStillThere) {
  ASSERT_TRUE(guard.copy("secret").ok());
  guard.clearAtQuit();
  EXPECT_EQ(clipboard.content, std::nullopt);

  ASSERT_TRUE(guard.copy("secret").ok());
  // Quitting follows the same rule as the timer: another program's text stays.
  clipboard.copyElsewhere("mine");
  guard.clearAtQuit();
  EXPECT_EQ(clipboard.content, "mine");
}

}  // namespace
}  // namespace nuvrel
