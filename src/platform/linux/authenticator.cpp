/*
 * Chooses the authenticator on Linux. The default reports that there is none through successful
 * results, not errors; a build with NUVREL_SOFTWARE_AUTHENTICATOR defined can switch to a software
 * one through the environment.
 */
#include <cstdlib>
#include <cstring>

#include "platform/authenticator.h"

namespace nuvrel {

#ifdef NUVREL_SOFTWARE_AUTHENTICATOR
std::unique_ptr<Authenticator> createSoftwareAuthenticator(std::string_view identifier,
                                                           bool cancelled);
#endif

namespace {

// Desktop Linux has no platform authenticator: never available, never a key, never a signature.
class NoAuthenticator final : public Authenticator {
 public:
  Result<bool> available() override { return false; }
  Result<bool> create() override { return false; }
  Result<std::optional<std::vector<uint8_t>>> sign(std::span<const uint8_t>) override {
    return std::optional<std::vector<uint8_t>>{};
  }
};

// Only the exact value "1" counts; unset, empty or "true" all mean off.
bool switchedOn(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

std::unique_ptr<Authenticator> createAuthenticator(std::string_view identifier) {
#ifdef NUVREL_SOFTWARE_AUTHENTICATOR
  if (switchedOn("NUVREL_TEST_AUTHENTICATOR")) {
    // The cancel switch is read only once the first switch is on, so alone it has no effect.
    return createSoftwareAuthenticator(identifier, switchedOn("NUVREL_TEST_AUTHENTICATOR_CANCEL"));
  }
#else
  (void)identifier;
  (void)switchedOn;
#endif
  return std::make_unique<NoAuthenticator>();
}

}  // namespace nuvrel
