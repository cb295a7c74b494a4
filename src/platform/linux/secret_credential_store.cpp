#include <libsecret/secret.h>

#include <cstring>

#include "base/secure_wipe.h"
#include "platform/credential_store.h"
#include "platform/linux/gobject_ptr.h"

namespace nuvrel {

namespace {

// One Secret Service item per entry in the default collection, found by the identifier and the
// key; its label is the entry's target name.
const SecretSchema* credentialSchema() {
  static const SecretSchema schema = {
      "com.nuvrel.desktop.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &schema;
}

Error serviceError(GError* raw) {
  gtk::GErrorPtr error(raw);
  return Error{error != nullptr ? error->message : "the secret service failed"};
}

class SecretCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(const CredentialEntry& entry) override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_nonpageable_sync(credentialSchema(), nullptr, &error,
                                                            "service", entry.service.c_str(), "key",
                                                            entry.user.c_str(), nullptr);
    if (error != nullptr) return serviceError(error);
    if (secret == nullptr) return std::optional<std::string>{};
    std::optional<std::string> text(secret);
    // Frees from the non-pageable pool, zeroing it.
    secret_password_free(secret);
    return text;
  }

  Result<Unit> write(const CredentialEntry& entry, std::string_view secret) override {
    // The store takes a C string.
    std::string text(secret);
    WipeOnExit wipeText(text);
    GError* error = nullptr;
    secret_password_store_sync(credentialSchema(), SECRET_COLLECTION_DEFAULT,
                               entry.targetName.c_str(), text.c_str(), nullptr, &error, "service",
                               entry.service.c_str(), "key", entry.user.c_str(), nullptr);
    if (error != nullptr) return serviceError(error);
    return Unit{};
  }

  Result<Unit> remove(const CredentialEntry& entry) override {
    GError* error = nullptr;
    // False without an error means there was nothing to remove.
    secret_password_clear_sync(credentialSchema(), nullptr, &error, "service",
                               entry.service.c_str(), "key", entry.user.c_str(), nullptr);
    if (error != nullptr) return serviceError(error);
    return Unit{};
  }
};

}  // namespace

std::unique_ptr<CredentialStore> createCredentialStore() {
  return std::make_unique<SecretCredentialStore>();
}

}  // namespace nuvrel
