// Test builds only: a stand-in for a platform authenticator, so that the authenticator flows can
// run end to end on a machine that has none. Release builds do not compile this file.
#include <sodium.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/secure_wipe.h"
#include "platform/app_data_dir.h"
#include "platform/authenticator.h"

namespace nuvrel {

namespace {

// Keeps an Ed25519 seed in a file and derives the key pair from it for each signature. With
// cancelled_ set, create() and sign() give up before touching the file, and report that as false
// or an empty optional, not as an Error.
class SoftwareAuthenticator final : public Authenticator {
 public:
  SoftwareAuthenticator(std::filesystem::path keyFile, bool cancelled)
      : keyFile_(std::move(keyFile)), cancelled_(cancelled) {}

  Result<bool> available() override { return true; }

  // A new seed replaces the old one: signatures of the old key no longer match.
  Result<bool> create() override {
    if (cancelled_) return false;
    // A repeated call returns 1, so only a negative result counts as failure.
    if (sodium_init() < 0) return Error{"libsodium is not usable"};
    std::array<uint8_t, crypto_sign_SEEDBYTES> seed{};
    randombytes_buf(seed.data(), seed.size());
    std::lock_guard lock(mutex_);
    std::error_code error;
    std::filesystem::create_directories(keyFile_.parent_path(), error);
    // The seed goes into a sibling file, so the old key stays in place until the rename swaps it;
    // sharing the directory keeps the rename within one file system.
    const std::filesystem::path temporary = keyFile_.string() + ".new";
    {
      // The block ends the stream's life here, which writes out its buffer before the file is
      // renamed.
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(seed.data()), seed.size());
      if (!out) return Error{"cannot store the authenticator key"};
    }
    sodium_memzero(seed.data(), seed.size());
    std::filesystem::permissions(
        temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
    std::filesystem::rename(temporary, keyFile_, error);
    if (error) return Error{"cannot store the authenticator key"};
    return true;
  }

  // An empty optional means that there is no signature: cancelled, no key file yet, or a file
  // shorter than a seed.
  Result<std::optional<std::vector<uint8_t>>> sign(std::span<const uint8_t> challenge) override {
    if (cancelled_) return std::optional<std::vector<uint8_t>>{};
    if (sodium_init() < 0) return Error{"libsodium is not usable"};
    std::array<uint8_t, crypto_sign_SEEDBYTES> seed{};
    {
      // Held for the file access alone, so that create() on another thread cannot replace the key
      // midway; signing then works on the local copy.
      std::lock_guard lock(mutex_);
      std::ifstream in(keyFile_, std::ios::binary);
      if (!in) return std::optional<std::vector<uint8_t>>{};
      in.read(reinterpret_cast<char*>(seed.data()), seed.size());
      if (in.gcount() != static_cast<std::streamsize>(seed.size())) {
        return std::optional<std::vector<uint8_t>>{};
      }
    }
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secretKey{};
    // The seed determines both halves, so the same file gives the same key pair each time.
    crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
    // Detached: the 64 bytes hold the signature without the challenge, and with a fixed length no
    // length pointer is needed.
    std::vector<uint8_t> signature(crypto_sign_BYTES);
    crypto_sign_detached(signature.data(), nullptr, challenge.data(), challenge.size(),
                         secretKey.data());
    sodium_memzero(seed.data(), seed.size());
    sodium_memzero(secretKey.data(), secretKey.size());
    return std::optional<std::vector<uint8_t>>(std::move(signature));
  }

 private:
  std::mutex mutex_;
  std::filesystem::path keyFile_;
  bool cancelled_;
};

}  // namespace

std::unique_ptr<Authenticator> createSoftwareAuthenticator(std::string_view identifier,
                                                           bool cancelled) {
  return std::make_unique<SoftwareAuthenticator>(appDataDir(identifier) / "test-authenticator.key",
                                                 cancelled);
}

}  // namespace nuvrel
