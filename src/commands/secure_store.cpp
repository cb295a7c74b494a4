/*
 * Stores, reads and deletes secrets in the platform's credential store under a fixed set of keys.
 * Each operation first maps its key to an entry, so an unknown key is refused before the store is
 * touched. Store errors are passed on, and a missing secret reads as null.
 */
#include "commands/secure_store.h"

#include <array>

#include "base/secure_wipe.h"
#include "base/utf.h"

namespace nuvrel {

// The last field joins key and identifier with a dot: key "pin" with identifier "app" gives
// "pin.app".
Result<CredentialEntry> credentialEntryFor(std::string_view key, std::string_view identifier) {
  static constexpr std::array<std::string_view, 3> kKeys{"session", "pin", "hello"};
  for (std::string_view known : kKeys) {
    if (key == known) {
      return CredentialEntry{std::string(identifier), std::string(key),
                             std::string(key) + "." + std::string(identifier)};
    }
  }
  return Error{"unknown key"};
}

Answer SecureStoreCommands::get(std::string_view key) {
  Result<CredentialEntry> entry = credentialEntryFor(key, identifier_);
  if (!entry) return entry.error();
  Result<std::optional<std::string>> stored = store_.read(*entry);
  if (!stored) return stored.error();
  if (!stored->has_value()) return Json(nullptr);
  std::string& secret = **stored;
  // Set before the UTF-8 check so that the refused text is wiped as well.
  WipeOnExit wipeSecret(secret);
  // Written by another program, perhaps: JSON carries only well-formed text.
  if (!isValidUtf8(secret)) return Error{"text is not valid UTF-8"};
  return Json(secret);
}

Answer SecureStoreCommands::set(std::string_view key, std::string_view value) {
  Result<CredentialEntry> entry = credentialEntryFor(key, identifier_);
  if (!entry) return entry.error();
  // The limit applies to UTF-16 bytes, not to the UTF-8 length: ten ASCII letters count as 20
  // bytes, and a character that needs a surrogate pair counts as 4.
  const size_t secretBytes = utf16Length(value) * 2;
  if (secretBytes > kMaxCredentialSecretBytes) {
    return Error{"the secret encoded as UTF-16 is " + std::to_string(secretBytes) +
                 " bytes, more than the credential store's limit of " +
                 std::to_string(kMaxCredentialSecretBytes)};
  }
  Result<Unit> written = store_.write(*entry, value);
  if (!written) return written.error();
  return Json(nullptr);
}

Answer SecureStoreCommands::remove(std::string_view key) {
  Result<CredentialEntry> entry = credentialEntryFor(key, identifier_);
  if (!entry) return entry.error();
  Result<Unit> removed = store_.remove(*entry);
  if (!removed) return removed.error();
  return Json(nullptr);
}

}  // namespace nuvrel
