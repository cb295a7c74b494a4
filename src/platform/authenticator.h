#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"

namespace nuvrel {

// The platform's user-presence key (Windows Hello). Calls block; they run on a worker thread.
class Authenticator {
 public:
  virtual ~Authenticator() = default;
  virtual Result<bool> available() = 0;
  // False when the platform declined (the user cancelled, no device).
  virtual Result<bool> create() = 0;
  // nullopt when no signature was made (no key yet, the user cancelled).
  virtual Result<std::optional<std::vector<uint8_t>>> sign(std::span<const uint8_t> challenge) = 0;
};

std::unique_ptr<Authenticator> createAuthenticator(std::string_view identifier);

}  // namespace nuvrel
