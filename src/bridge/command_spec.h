#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nuvrel {

enum class ArgumentType {
  Text,
  // A JSON array of integers 0 to 255.
  Bytes,
  // A text in standard base64 with padding, decoded by its handler; its limit is of the bytes it
  // decodes to.
  Base64,
};

struct ArgumentSpec {
  std::string_view name;
  ArgumentType type;
  // The limit on the argument's bytes (0: none), checked by the dispatcher once every argument
  // has its type.
  uint64_t maxBytes = 0;
  // The command's own words for an argument over its limit: "{max}" stands for the limit,
  // "{size}" for the argument's size.
  std::string_view tooLarge = {};
};

enum class CommandKind {
  // Runs to completion on the thread that delivers the request (the UI thread).
  Synchronous,
  // Runs on the worker pool and answers when done.
  Asynchronous,
  // Runs at once on whichever thread delivers the request: for quick handlers that are safe on
  // any thread, so that a large request parsed off the UI thread never comes back to it.
  AnyThread,
};

// One line of the host's command table (generated from commands/commands.json).
struct CommandSpec {
  std::string_view name;
  CommandKind kind;
  std::span<const ArgumentSpec> arguments;
  // Registered by test builds only: a release build never answers it.
  bool testBuildOnly = false;
};

// The byte limit a table gives a command's argument. Evaluated at compile time, a name that is
// not in the table does not compile.
constexpr uint64_t argumentLimit(std::span<const CommandSpec> table, std::string_view command,
                                 std::string_view argument) {
  for (const CommandSpec& spec : table) {
    if (spec.name != command) continue;
    for (const ArgumentSpec& item : spec.arguments) {
      if (item.name == argument && item.maxBytes != 0) return item.maxBytes;
    }
  }
  throw "the command table gives this argument no limit";
}

}  // namespace nuvrel
