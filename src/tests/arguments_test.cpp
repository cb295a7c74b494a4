/*
 * Checks how the JSON arguments of a command are compared with its list of specs, and the exact
 * wording of each refusal. Text arguments run through a table of cases; byte arrays are tested by
 * value, both for acceptance and for conversion to bytes. A command without specs is covered last.
 */
#include "bridge/arguments.h"

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

struct ArgumentCase {
  const char* arguments;
  const char* error;  // nullptr: accepted
};

class ArgumentChecks : public ::testing::TestWithParam<ArgumentCase> {};

constexpr ArgumentSpec kStoreSet[] = {{"key", ArgumentType::Text}, {"value", ArgumentType::Text}};

// The whole message is compared, since it must name both the argument and the command.
TEST_P(ArgumentChecks, NameTheArgumentAndTheCommand) {
  const ArgumentCase& row = GetParam();
  Result<Unit> checked = checkArguments("store_set", Json::parse(row.arguments), kStoreSet);
  if (row.error == nullptr) {
    EXPECT_TRUE(checked.ok()) << checked.error().message;
  } else {
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().message, row.error);
  }
}

// A null in place of the arguments counts as an empty object, so the first spec, "key", is
// reported missing; an array or a bare string is refused as no object. A null value counts as
// present but of the wrong type. Empty texts and unknown extra arguments pass.
INSTANTIATE_TEST_SUITE_P(
    StoreSet, ArgumentChecks,
    ::testing::Values(
        ArgumentCase{R"({"key":"pin","value":"x"})", nullptr},
        ArgumentCase{R"({"key":"pin","value":"","extra":1})", nullptr},
        ArgumentCase{R"({"value":"x"})", R"(missing argument "key" for command "store_set")"},
        ArgumentCase{R"({"key":"pin"})", R"(missing argument "value" for command "store_set")"},
        ArgumentCase{"null", R"(missing argument "key" for command "store_set")"},
        ArgumentCase{R"({"key":null,"value":"x"})",
                     R"(argument "key" of command "store_set" must be a text)"},
        ArgumentCase{R"({"key":"pin","value":5})",
                     R"(argument "value" of command "store_set" must be a text)"},
        ArgumentCase{R"({"key":["pin"],"value":"x"})",
                     R"(argument "key" of command "store_set" must be a text)"},
        ArgumentCase{R"(["pin","x"])", R"(arguments of command "store_set" must be a JSON object)"},
        ArgumentCase{R"("pin")", R"(arguments of command "store_set" must be a JSON object)"}));

constexpr ArgumentSpec kHelloSign[] = {{"challenge", ArgumentType::Bytes}};

TEST(ByteArrayArgument, AcceptsOnlyIntegersFrom0To255) {
  // A number counts by its value and not by its spelling: 1.0 and 2e1 are whole, 1.5 is not. The
  // last refused value shows that base64 text is not taken for a byte array.
  const char* accepted[] = {"[]", "[0,255,7]", "[1.0, 2e1]"};
  const char* refused[] = {"[256]",  "[-1]",  "[1.5]", "[\"1\"]",
                           "[null]", "[[1]]", "{}",    "\"AQ==\""};
  for (const char* value : accepted) {
    Json args = {{"challenge", Json::parse(value)}};
    EXPECT_TRUE(checkArguments("hello_sign", args, kHelloSign).ok()) << value;
  }
  for (const char* value : refused) {
    Json args = {{"challenge", Json::parse(value)}};
    Result<Unit> checked = checkArguments("hello_sign", args, kHelloSign);
    ASSERT_FALSE(checked.ok()) << value;
    EXPECT_EQ(
        checked.error().message,
        R"(argument "challenge" of command "hello_sign" must be an array of integers 0 to 255)");
  }
  // The conversion follows the same rule as the check: 2e1 becomes the byte 20.
  EXPECT_EQ(bytesArgument(Json{{"challenge", Json::parse("[0,255,2e1]")}}, "challenge"),
            (std::vector<uint8_t>{0, 255, 20}));
}

TEST(NoArguments, AbsentNullOrEmptyObjectAreAllFine) {
  for (const char* value : {"null", "{}", R"({"ignored":true})"}) {
    EXPECT_TRUE(checkArguments("cache_read", Json::parse(value), {}).ok()) << value;
  }
}

}  // namespace
}  // namespace nuvrel
