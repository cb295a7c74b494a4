#pragma once

#include <cstdint>
#include <span>

#include "base/json.h"
#include "commands/command_table.h"
#include "platform/authenticator.h"

namespace nuvrel {

inline constexpr size_t kMaxChallengeBytes =
    argumentLimit(command_table::kCommands, "hello_sign", "challenge");

// 1 to 128 bytes, else "bad challenge"; checked before any platform call.
Result<Unit> checkChallenge(std::span<const uint8_t> challenge);

// "hello_available", "hello_create" and "hello_sign".
Answer helloAvailable(Authenticator& authenticator);
Answer helloCreate(Authenticator& authenticator);
Answer helloSign(Authenticator& authenticator, const Json& arguments);

}  // namespace nuvrel
