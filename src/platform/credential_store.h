#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nuvrel {

// One entry of the user's credential store, named as the Windows Credential Manager names it.
struct CredentialEntry {
  std::string service;     // the program's identifier
  std::string user;        // the key
  std::string targetName;  // key + "." + identifier
};

// The user's credential store. Secrets travel as UTF-8 text; a backend whose store keeps another
// encoding converts at its own edge. The backend wipes every copy it makes.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // nullopt when the entry does not exist.
  virtual Result<std::optional<std::string>> read(const CredentialEntry& entry) = 0;

  // Creates or replaces the entry.
  virtual Result<Unit> write(const CredentialEntry& entry, std::string_view secret) = 0;

  // Removing an entry that does not exist succeeds.
  virtual Result<Unit> remove(const CredentialEntry& entry) = 0;
};

std::unique_ptr<CredentialStore> createCredentialStore();

}  // namespace nuvrel
