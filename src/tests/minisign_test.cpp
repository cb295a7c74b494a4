// Signatures made by Debian's minisign 0.11 with a throwaway key pair (its secret key was not
// kept): tests/fixtures/minisign/.
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace nuvrel {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(NUVREL_FIXTURES) + "/minisign/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string base64(const std::string& text) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < text.size(); i += 3) {
    uint32_t chunk = static_cast<uint8_t>(text[i]) << 16;
    if (i + 1 < text.size()) chunk |= static_cast<uint8_t>(text[i + 1]) << 8;
    if (i + 2 < text.size()) chunk |= static_cast<uint8_t>(text[i + 2]);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += i + 1 < text.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < text.size() ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

TEST(Minisign, VerifiesTheToolsSignaturesAndRefusesEveryAlteration) {
  Result<MinisignPublicKey> key = parseMinisignPublicKey(base64(fixture("release.pub")));
  ASSERT_TRUE(key.ok());
  const std::string data = fixture("release.bin");
  std::string flipped = data;
  flipped[3] ^= 0x01;

  struct Row {
    const char* what;
    std::string data;
    std::string signature;
    const char* error;  // nullptr: verifies
  };
  const Row rows[] = {
      {"right key", data, base64(fixture("release.bin.minisig")), nullptr},
      {"other key", data, base64(fixture("other-key.minisig")),
       "the update was signed with another key"},
      {"flipped byte", flipped, base64(fixture("release.bin.minisig")),
       "the update's signature does not match its content"},
      {"bad base64", data, "not base64!", "the update signature is not valid base64"},
      {"not minisign", data, base64("untrusted comment: x\nRUS=\n"),
       "the update signature is not a minisign signature"},
      {"altered trusted comment", data, base64(fixture("altered-comment.minisig")),
       "the update signature's trusted comment does not match"},
  };
  for (const Row& row : rows) {
    Result<Unit> verified = verifyMinisign(row.data, row.signature, *key);
    if (row.error == nullptr) {
      EXPECT_TRUE(verified.ok()) << row.what << ": " << (verified ? "" : verified.error().message);
    } else {
      ASSERT_FALSE(verified.ok()) << row.what;
      EXPECT_EQ(verified.error().message, row.error) << row.what;
    }
  }
}

TEST(Minisign, PublicKeyForm) {
  EXPECT_FALSE(parseMinisignPublicKey("").ok());
  EXPECT_FALSE(
      parseMinisignPublicKey(base64("RWSFJapWY5lw+4kaB3Y8PNZjIKUA72R/w7uUEjubRc0spBpGaYwgKyzU"))
          .ok());
  EXPECT_FALSE(parseMinisignPublicKey(fixture("release.pub")).ok());
}

}  // namespace
}  // namespace nuvrel
