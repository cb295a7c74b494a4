#pragma once

#include <string>
#include <string_view>

#include "base/json.h"
#include "platform/credential_store.h"

namespace nuvrel {

// The credential store's limit on a secret, in bytes of UTF-16.
inline constexpr size_t kMaxCredentialSecretBytes = 2560;

// The entry of one of the three keys ("session", "pin", "hello"), or "unknown key".
Result<CredentialEntry> credentialEntryFor(std::string_view key, std::string_view identifier);

// "store_get", "store_set" and "store_delete".
class SecureStoreCommands {
 public:
  SecureStoreCommands(CredentialStore& store, std::string identifier)
      : store_(store), identifier_(std::move(identifier)) {}

  // The stored text, or null.
  Answer get(std::string_view key);
  Answer set(std::string_view key, std::string_view value);
  Answer remove(std::string_view key);

 private:
  CredentialStore& store_;
  std::string identifier_;
};

}  // namespace nuvrel
