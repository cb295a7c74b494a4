// Signatures made by Debian's minisign 0.11 with a throwaway key pair (its secret key was not
// kept): tests/fixtures/minisign/.
#include "update/minisign.h"

#include <gtest/gtest.h>

#include "tests/minisign_fixtures.h"

namespace nuvrel {
namespace {

using test_support::base64;

std::string fixture(const std::string& name) { return test_support::minisignFixture(name); }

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
