#include "commands/hello_commands.h"

#include <gtest/gtest.h>

#include "tests/fakes.h"

namespace nuvrel {
namespace {

TEST(HelloSign, ChallengeOfOneTo128BytesOnly) {
  struct Row {
    size_t size;
    bool signs;
  };
  for (const Row row : {Row{0, false}, Row{1, true}, Row{128, true}, Row{129, false}}) {
    testing::FakeHost host;
    std::optional<Answer> answer =
        host.send("hello_sign", {{"challenge", std::vector<int>(row.size, 255)}});
    if (row.signs) {
      ASSERT_TRUE(answer->ok()) << row.size;
      EXPECT_EQ(answer->value().size(), row.size);
    } else {
      ASSERT_FALSE(answer->ok()) << row.size;
      EXPECT_EQ(answer->error().message, "bad challenge");
    }
    EXPECT_EQ(host.authenticator.signCalls, row.signs ? 1 : 0) << row.size;
  }
}

}  // namespace
}  // namespace nuvrel
