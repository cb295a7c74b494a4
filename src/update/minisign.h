#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "base/result.h"

namespace nuvrel {

struct MinisignPublicKey {
  std::array<uint8_t, 8> keyId{};
  std::array<uint8_t, 32> key{};
};

// A public key in the form the build carries: the base64 of a minisign public-key file.
Result<MinisignPublicKey> parseMinisignPublicKey(std::string_view encodedFile);

// Checks `data` against the base64 of a minisign signature file: the prehashed algorithm
// (Ed25519 over BLAKE2b-512), the key id, the signature and the trusted comment's signature.
// Answers the trusted comment, which only the key's holder can have written.
Result<std::string> verifyMinisign(std::string_view data, std::string_view encodedSignature,
                                   const MinisignPublicKey& publicKey);

// What a release's trusted comment binds the file to. Releases are signed with the comment
// "timestamp:<unix seconds> file:<file name> version:<semver> platform:<platform key>".
struct SignedRelease {
  std::string version;
  std::string platform;
};

Result<SignedRelease> readSignedRelease(std::string_view trustedComment);

}  // namespace nuvrel
