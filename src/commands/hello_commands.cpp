#include "commands/hello_commands.h"

#include "bridge/arguments.h"

namespace nuvrel {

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
  // The table limits the challenge's length; an empty one is refused in the same words.
  const std::vector<uint8_t> challenge = bytesArgument(arguments, "challenge");
  if (challenge.empty()) return Error{"bad challenge"};
  Result<std::optional<std::vector<uint8_t>>> signature = authenticator.sign(challenge);
  if (!signature) return signature.error();
  if (!*signature) return Json(nullptr);
  return Json(**signature);
}

}  // namespace nuvrel
