#pragma once

#include <cstdint>
#include <span>

#include "bridge/dispatcher.h"
#include "platform/authenticator.h"

namespace nuvrel {

inline constexpr size_t kMaxChallengeBytes = 128;

// 1 to 128 bytes, else "bad challenge"; checked before any platform call.
Result<Unit> checkChallenge(std::span<const uint8_t> challenge);

// Replaces the placeholders of "hello_available", "hello_create" and "hello_sign".
void registerHelloCommands(Dispatcher& dispatcher, Authenticator& authenticator);

}  // namespace nuvrel
