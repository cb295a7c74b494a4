#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/executor.h"
#include "base/json.h"
#include "bridge/arguments.h"

namespace nuvrel {

using CommandHandler = std::function<Answer(const Json& arguments)>;

struct Command {
  std::string name;
  CommandKind kind;
  std::vector<ArgumentSpec> arguments;
  CommandHandler handler;
};

// Maps a host command's name to its handler. Every request that it takes gets exactly one answer.
class Dispatcher {
 public:
  explicit Dispatcher(Executor& workers) : workers_(workers) {}

  // Each name is added once: a second command of the same name is a programming error and throws
  // std::logic_error at start-up, before any message arrives.
  void add(Command command);

  // False when no command has this name: the caller answers the page itself. Otherwise the
  // arguments are checked, then the handler runs (or is started) and `reply` is called once.
  bool dispatch(std::string_view name, Json arguments, Reply reply) const;

  std::vector<std::string> names() const;

  // How the named command runs; nullopt when there is none.
  std::optional<CommandKind> kindOf(std::string_view name) const;

 private:
  Executor& workers_;
  const Command* find(std::string_view name) const;

  std::vector<Command> commands_;
};

// Runs a handler and turns an escaping exception into an error answer, so that no command can
// end the host.
Answer runHandler(const CommandHandler& handler, const Json& arguments) noexcept;

}  // namespace nuvrel
