#include "commands/hello_commands.h"

#include "bridge/arguments.h"

namespace nuvrel {

Result<Unit> checkChallenge(std::span<const uint8_t> challenge) {
  if (challenge.empty() || challenge.size() > kMaxChallengeBytes) return Error{"bad challenge"};
  return Unit{};
}

Answer helloAvailable(Authenticator& authenticator) {
  Result<bool> available = authenticator.available();
  if (!available) return available.error();
  return Json(*available);
}

Answer helloCreate(Authenticator& authenticator) {
  Result<bool> created = authenticator.create();
  if (!created) return created.error();
  return Json(*created);
}

Answer helloSign(Authenticator& authenticator, const Json& arguments) {
  const std::vector<uint8_t> challenge = bytesArgument(arguments, "challenge");
  if (Result<Unit> checked = checkChallenge(challenge); !checked) return checked.error();
  Result<std::optional<std::vector<uint8_t>>> signature = authenticator.sign(challenge);
  if (!signature) return signature.error();
  if (!*signature) return Json(nullptr);
  return Json(**signature);
}

}  // namespace nuvrel
