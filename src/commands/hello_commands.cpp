#include "commands/hello_commands.h"

namespace nuvrel {

Result<Unit> checkChallenge(std::span<const uint8_t> challenge) {
  if (challenge.empty() || challenge.size() > kMaxChallengeBytes) return Error{"bad challenge"};
  return Unit{};
}

void registerHelloCommands(Dispatcher& dispatcher, Authenticator& authenticator) {
  using enum CommandKind;
  dispatcher.add({"hello_available", Asynchronous, {}, [&authenticator](const Json&) -> Answer {
                    Result<bool> available = authenticator.available();
                    if (!available) return available.error();
                    return Json(*available);
                  }});
  dispatcher.add({"hello_create", Asynchronous, {}, [&authenticator](const Json&) -> Answer {
                    Result<bool> created = authenticator.create();
                    if (!created) return created.error();
                    return Json(*created);
                  }});
  dispatcher.add({"hello_sign",
                  Asynchronous,
                  {{"challenge", ArgumentType::Bytes}},
                  [&authenticator](const Json& args) -> Answer {
                    const std::vector<uint8_t> challenge = bytesArgument(args, "challenge");
                    if (Result<Unit> checked = checkChallenge(challenge); !checked) {
                      return checked.error();
                    }
                    Result<std::optional<std::vector<uint8_t>>> signature =
                        authenticator.sign(challenge);
                    if (!signature) return signature.error();
                    if (!*signature) return Json(nullptr);
                    return Json(**signature);
                  }});
}

}  // namespace nuvrel
