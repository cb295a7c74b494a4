#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nuvrel {

enum class ArgumentType {
  Text,
  // A JSON array of integers 0 to 255.
  Bytes,
};

struct ArgumentSpec {
  std::string_view name;
  ArgumentType type;
  // The command's own limit on the argument's bytes (0: none), checked by its handler in its own
  // words, after the dispatcher has checked the type.
  uint64_t maxBytes = 0;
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
