#include "commands/hello_commands.h"

#include <gtest/gtest.h>

#include "tests/fakes.h"

namespace nuvrel {
namespace {

class CountingAuthenticator final : public Authenticator {
 public:
  Result<bool> available() override { return true; }
  Result<bool> create() override { return true; }
  Result<std::optional<std::vector<uint8_t>>> sign(std::span<const uint8_t> challenge) override {
    ++signCalls;
    return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>(challenge.size(), 7));
  }
  int signCalls = 0;
};

TEST(HelloSign, ChallengeOfOneTo128BytesOnly) {
  struct Row {
    size_t size;
    bool signs;
  };
  for (const Row row : {Row{0, false}, Row{1, true}, Row{128, true}, Row{129, false}}) {
    CountingAuthenticator authenticator;
    testing::InlineExecutor workers;
    Dispatcher dispatcher(workers);
    registerHelloCommands(dispatcher, authenticator);
    std::optional<Answer> answer;
    dispatcher.dispatch("hello_sign", {{"challenge", std::vector<int>(row.size, 255)}},
                        [&](Answer a) { answer = a; });
    ASSERT_TRUE(answer) << row.size;
    if (row.signs) {
      ASSERT_TRUE(answer->ok()) << row.size;
      EXPECT_EQ(answer->value().size(), row.size);
    } else {
      ASSERT_FALSE(answer->ok()) << row.size;
      EXPECT_EQ(answer->error().message, "bad challenge");
    }
    EXPECT_EQ(authenticator.signCalls, row.signs ? 1 : 0) << row.size;
  }
}

}  // namespace
}  // namespace nuvrel
