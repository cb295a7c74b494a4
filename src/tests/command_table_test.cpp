/*
 * Tests the generator that turns one JSON table of commands into two texts: a C++ header for the
 * host and a TypeScript module for the page. The first test feeds it a valid table and looks for
 * single lines in both outputs, so the two halves are seen to agree. The second feeds it tables
 * with a broken rule and compares the message of the exception.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tools/command_table_writer.h"

namespace nuvrel {
namespace {

using Json = nlohmann::json;

// Wraps the commands with valid work factor bounds, so a case about commands cannot fail over the
// bounds.
Json table(Json commands) {
  return {{"commands", std::move(commands)},
          {"kdfBounds",
           {{"min", {{"memoryKib", 19456}, {"iterations", 2}, {"parallelism", 1}}},
            {"max", {{"memoryKib", 1048576}, {"iterations", 10}, {"parallelism", 4}}}}}};
}

// A valid command on the "ui" thread; tests then change or add the one field they are about.
Json command(std::string name, std::string method, Json arguments = Json::array()) {
  return {{"name", std::move(name)},
          {"method", std::move(method)},
          {"thread", "ui"},
          {"arguments", std::move(arguments)}};
}

TEST(CommandTable, WritesTheSameCommandForBothHalves) {
  Json sign = command(
      "hello_sign", "helloSign",
      {{{"name", "challenge"}, {"type", "bytes"}, {"maxBytes", 128}, {"tooLarge", R"(a "\ b)"}}});
  // "workers" makes the command Asynchronous in the header, where the "ui" commands come out as
  // Synchronous.
  sign["thread"] = "workers";
  const Json kdf = command(
      "kdf_argon2id", "kdfArgon2id",
      {{{"name", "salt"}, {"type", "base64"}}, {{"name", "params"}, {"type", "kdfParams"}}});
  Json probe = command("main_loop_probe", "mainLoopProbe");
  probe["testBuild"] = true;
  // The order counts: the argument lists are numbered by position, so cache_read gets kArguments0,
  // hello_sign kArguments1 and main_loop_probe kArguments3.
  const tools::CommandTables tables =
      tools::commandTables(table({command("cache_read", "cacheRead"), sign, kdf, probe}));
  // An argument without a limit, such as "salt", is written with 0 and an empty message. The
  // bounds are written as memory, iterations, parallelism.
  for (const char* line : {
           R"({{"challenge", ArgumentType::Bytes, 128, "a \"\\ b"},}})",
           R"({"hello_sign", CommandKind::Asynchronous, kArguments1},)",
           R"({"cache_read", CommandKind::Synchronous, kArguments0},)",
           R"({"main_loop_probe", CommandKind::Synchronous, kArguments3, true},)",
           // The handler reads the work factors itself, in the page's words.
           R"({{"salt", ArgumentType::Base64, 0, ""},}})",
           "kKdfMin{19456, 2, 1}",
       }) {
    EXPECT_NE(tables.hostHeader.find(line), std::string::npos) << line;
  }
  for (const char* line : {
           R"(helloSign: "hello_sign",)",
           "hello_sign: { readonly challenge: readonly number[] };",
           "cache_read: Record<string, never>;",
           "kdf_argon2id: { readonly salt: string; readonly params: KdfParams };",
           "maxKdfParams: Readonly<KdfParams> = Object.freeze({ memoryKib: 1048576, iterations: "
           "10, parallelism: 4 });",
           // Only arguments with a limit, by the page's own name of the command.
           "export const hostArgumentLimits = {\n  hello_sign: { challenge: 128 },\n} as const;",
           // A command of test builds is no method of the page's host.
           "export const testBuildCommands = {\n  mainLoopProbe: \"main_loop_probe\",\n} as const;",
       }) {
    EXPECT_NE(tables.pageModule.find(line), std::string::npos) << line;
  }
  // Everything before the test build section. The probe's name has to appear inside that section,
  // so searching the whole module would find it there.
  const std::string hostMethods =
      tables.pageModule.substr(0, tables.pageModule.find("export const testBuildCommands"));
  EXPECT_EQ(hostMethods.find("main_loop_probe"), std::string::npos);
}

TEST(CommandTable, ATableThatBreaksARuleFailsTheBuildSayingWhy) {
  const Json text = {{"name", "key"}, {"type", "text"}};
  Json inverted = table({command("cache_read", "cacheRead")});
  // The upper bound is 10, so a minimum of 11 turns the range upside down.
  inverted["kdfBounds"]["min"]["iterations"] = 11;
  // Each row pairs a table with the message expected after the "commands.json: " prefix. The two
  // rows on duplicates repeat either the name or the method, never both, so each check is seen
  // alone. A "tooLarge" without "maxBytes" is reported as a bad "maxBytes", while the reverse
  // names the missing "tooLarge". A kdfParams argument may carry no size limit at all.
  const std::pair<Json, std::string> rows[] = {
      {table({command("a", "a"), command("a", "b")}), R"(command "a" is listed twice)"},
      {table({command("a", "same"), command("b", "same")}), R"(method "same" twice)"},
      {table({command("a", "a", {{{"name", "x"}, {"type", "number"}}})}),
       R"(command "a" has an argument of unknown type "number")"},
      {table({command("a", "a", {text, text})}), R"(command "a" has the argument "key" twice)"},
      {table({command("a", "a", {{{"name", "x"}, {"type", "text"}, {"maxBytes", 0}}})}),
       R"(command "a"'s "maxBytes" must be a positive integer)"},
      {table({command("a", "a", {{{"name", "x"}, {"type", "text"}, {"tooLarge", "big"}}})}),
       R"(command "a"'s "maxBytes" must be a positive integer)"},
      {table({command("a", "a", {{{"name", "x"}, {"type", "text"}, {"maxBytes", 9}}})}),
       R"(command "a" has no "tooLarge")"},
      {table({command("a", "a",
                      {{{"name", "x"}, {"type", "text"}, {"maxBytes", 9}, {"tooLarge", "ü"}}})}),
       R"(command "a"'s "tooLarge" must be printable ASCII)"},
      {table(
           {command("a", "a",
                    {{{"name", "p"}, {"type", "kdfParams"}, {"maxBytes", 9}, {"tooLarge", "x"}}})}),
       R"(command "a"'s argument "p" is checked by its handler, not by size)"},
      {table({Json{{"name", "a"},
                   {"method", "a"},
                   {"thread", "ui"},
                   {"arguments", Json::array()},
                   {"testBuild", "yes"}}}),
       R"(command "a"'s "testBuild" must be true or false)"},
      {table({Json{{"name", "a"}, {"thread", "ui"}, {"arguments", Json::array()}}}),
       R"(command "a" has no "method")"},
      {table({Json{{"name", "a"}, {"method", "a"}, {"thread", "window"}, {"arguments", {}}}}),
       R"(command "a"'s "thread" must be ui, workers or any)"},
      {table(Json::array()), R"("commands" must be a non-empty list)"},
      {inverted, "kdfBounds.min must lie in 1..max"},
  };
  for (const auto& [input, message] : rows) {
    try {
      (void)tools::commandTables(input);
      // Reached only when nothing was thrown; the expected message tells which row was let
      // through.
      ADD_FAILURE() << "accepted: " << message;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "commands.json: " + message);
    }
  }
}

}  // namespace
}  // namespace nuvrel
