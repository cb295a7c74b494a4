/*
 * Keeps the command table and runs requests against it: look up the name, check the arguments,
 * then run the handler on the calling thread or on the workers. The arguments are wiped before the
 * reply is called, and a handler's exception becomes an error answer instead of unwinding further.
 * The table has no lock, so adding must be finished before other threads look names up.
 */
#include "bridge/dispatcher.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace nuvrel {

void Dispatcher::add(Command command) {
  for (const Command& existing : commands_) {
    if (existing.name == command.name) {
      throw std::logic_error("the command \"" + command.name + "\" is added twice");
    }
  }
  commands_.push_back(std::move(command));
}

// The pointer leads into the vector, so a later add() may invalidate it.
const Command* Dispatcher::find(std::string_view name) const {
  for (const Command& candidate : commands_) {
    if (candidate.name == name) return &candidate;
  }
  return nullptr;
}

std::optional<CommandKind> Dispatcher::kindOf(std::string_view name) const {
  const Command* command = find(name);
  if (command == nullptr) return std::nullopt;
  return command->kind;
}

bool Dispatcher::dispatch(std::string_view name, Json arguments, Reply reply) const {
  const Command* command = find(name);
  if (command == nullptr) return false;

  if (Result<Unit> checked = checkArguments(name, arguments, command->arguments); !checked) {
    wipeJson(arguments);
    reply(checked.error());
    // A request refused for its arguments has been answered, hence true.
    return true;
  }
  if (command->kind != CommandKind::Asynchronous) {
    Answer answer = runHandler(command->handler, arguments);
    wipeJson(arguments);
    reply(std::move(answer));
    return true;
  }
  // The task owns its arguments; shared so that the closure stays copyable.
  auto owned = std::make_shared<Json>(std::move(arguments));
  // The handler is copied, so the task does not depend on the table entry.
  workers_.submit([handler = command->handler, owned, reply = std::move(reply)] {
    Answer answer = runHandler(handler, *owned);
    wipeJson(*owned);
    reply(std::move(answer));
  });
  return true;
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> names;
  for (const Command& command : commands_) names.push_back(command.name);
  return names;
}

Answer runHandler(const CommandHandler& handler, const Json& arguments) noexcept {
  try {
    return handler(arguments);
  } catch (const std::exception& failure) {
    return Error{std::string("internal error: ") + failure.what()};
  } catch (...) {
    return Error{"internal error"};
  }
}

}  // namespace nuvrel
