/*
 * Checks a downloaded file against a minisign signature and reads the release it was signed for.
 * Key and signature both arrive as base64 around a small text file, whose lines hold base64 again,
 * so each is decoded twice. Verification covers the data first and the trusted comment second, and
 * hands the comment back only when both hold. Reading the version and platform out of that comment
 * does no checking of its own, so it must be given the text that verification returned.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace nuvrel {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Splits into views of `text`, which must outlive the result. A final newline adds no empty line,
// blank lines in between are kept, and a carriage return before the newline is dropped.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    result.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return result;
}

std::optional<std::string> decodeText(std::string_view encoded) {
  std::optional<std::vector<uint8_t>> bytes = decodeBase64(encoded);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

Result<MinisignPublicKey> parseMinisignPublicKey(std::string_view encodedFile) {
  const Error invalid{"the update public key is not a minisign public key"};
  const std::optional<std::string> file = decodeText(encodedFile);
  if (!file) return invalid;
  const std::vector<std::string_view> parts = lines(*file);
  if (parts.size() < 2 || !parts[0].starts_with(kUntrusted)) return invalid;
  const std::optional<std::vector<uint8_t>> raw = decodeBase64(parts[1]);
  // The 42 bytes are a 2-byte algorithm mark, an 8-byte key id and the 32-byte key, which is why
  // the copies below start at 2 and 10.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return invalid;
  MinisignPublicKey key;
  std::memcpy(key.keyId.data(), raw->data() + 2, key.keyId.size());
  std::memcpy(key.key.data(), raw->data() + 10, key.key.size());
  return key;
}

Result<std::string> verifyMinisign(std::string_view data, std::string_view encodedSignature,
                                   const MinisignPublicKey& publicKey) {
  // libsodium is started before the hash and the signature checks below.
  if (sodium_init() < 0) return Error{"the update signature is not valid base64"};
  const std::optional<std::string> file = decodeText(encodedSignature);
  if (!file) return Error{"the update signature is not valid base64"};
  const std::vector<std::string_view> parts = lines(*file);
  const Error notMinisign{"the update signature is not a minisign signature"};
  // Four lines are needed: untrusted comment, signature, trusted comment, and the signature over
  // that comment. The first is checked for its prefix only.
  if (parts.size() < 4 || !parts[0].starts_with(kUntrusted) || !parts[2].starts_with(kTrusted)) {
    return notMinisign;
  }
  const std::optional<std::vector<uint8_t>> signature = decodeBase64(parts[1]);
  const std::optional<std::vector<uint8_t>> global = decodeBase64(parts[3]);
  // The 74 bytes are the mark, the key id and a 64-byte Ed25519 signature starting at 10.
  if (!signature || signature->size() != 74 || !global || global->size() != crypto_sign_BYTES) {
    return notMinisign;
  }
  // Only the prehashed form: the legacy one signs the whole file in memory.
  if ((*signature)[0] != 'E' || (*signature)[1] != 'D') {
    return Error{"the update signature uses an unsupported algorithm"};
  }
  // Comparing ids first gives a wrong key its own message instead of a content mismatch.
  if (std::memcmp(signature->data() + 2, publicKey.keyId.data(), publicKey.keyId.size()) != 0) {
    return Error{"the update was signed with another key"};
  }
  const uint8_t* signatureBytes = signature->data() + 10;

  std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
  // Unkeyed BLAKE2b at its full 64 bytes; the signature covers this hash, not the data itself.
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const uint8_t*>(data.data()),
                     data.size(), nullptr, 0);
  if (crypto_sign_verify_detached(signatureBytes, hash.data(), hash.size(), publicKey.key.data()) !=
      0) {
    return Error{"the update's signature does not match its content"};
  }

  const std::string_view trustedComment = parts[2].substr(kTrusted.size());
  // The second signature covers the first one's 64 bytes followed by the comment without its
  // prefix. This ties the comment to this very file: one taken from another release does not
  // verify.
  std::vector<uint8_t> signedComment(signatureBytes, signatureBytes + crypto_sign_BYTES);
  signedComment.insert(signedComment.end(), trustedComment.begin(), trustedComment.end());
  if (crypto_sign_verify_detached(global->data(), signedComment.data(), signedComment.size(),
                                  publicKey.key.data()) != 0) {
    return Error{"the update signature's trusted comment does not match"};
  }
  // Copied, because the view points into `file`, which ends with this call.
  return std::string(trustedComment);
}

Result<SignedRelease> readSignedRelease(std::string_view trustedComment) {
  SignedRelease release;
  size_t at = 0;
  while (at < trustedComment.size()) {
    // Without a further separator the search gives npos, which is cut to the text's end; `at` then
    // passes the end and the loop stops.
    const size_t end = std::min(trustedComment.find_first_of(" \t", at), trustedComment.size());
    const std::string_view token = trustedComment.substr(at, end - at);
    at = end + 1;
    // Other words are skipped, and when a word is repeated the last one counts.
    if (token.starts_with("version:")) release.version = token.substr(8);
    if (token.starts_with("platform:")) release.platform = token.substr(9);
  }
  if (release.version.empty() || release.platform.empty()) {
    return Error{"the update signature does not name its version and platform"};
  }
  return release;
}

}  // namespace nuvrel
