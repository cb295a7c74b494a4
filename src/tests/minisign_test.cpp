// Signatures made by Debian's minisign 0.11 with throwaway key pairs whose secret keys were not
// kept: tests/fixtures/minisign/make-fixtures.sh.
#include "update/minisign.h"

#include <gtest/gtest.h>

#include "tests/minisign_fixtures.h"

namespace nuvrel {
namespace {

using test_support::base64;

std::string fixture(const std::string& name) { return test_support::minisignFixture(name); }

TEST(Minisign, VerifiesTheToolsSignaturesAndRefusesEveryAlteration) {
  // The key arrives as base64 around the whole text of the public key file, and the signatures
  // below are wrapped the same way.
  Result<MinisignPublicKey> key = parseMinisignPublicKey(base64(fixture("release.pub")));
  ASSERT_TRUE(key.ok());
  const std::string data = fixture("release.bin");
  std::string flipped = data;
  // One changed bit in the fourth byte keeps the length equal, so the refusal has to come from the
  // content.
  flipped[3] ^= 0x01;

  struct Row {
    const char* what;
    std::string data;
    std::string signature;
    const char* error;  // nullptr: verifies
  };
  // The rows after the first swap one input at a time, and each expects its own message, so a
  // failure shows which check answered.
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
    Result<std::string> verified = verifyMinisign(row.data, row.signature, *key);
    if (row.error == nullptr) {
      ASSERT_TRUE(verified.ok()) << row.what << ": " << verified.error().message;
      // A successful verification returns the signature's trusted comment, from which
      // readSignedRelease takes version and platform.
      EXPECT_EQ(*verified,
                "timestamp:1797416607 file:nuvrel-0.10.8 version:0.10.8 platform:linux-x86_64");
    } else {
      ASSERT_FALSE(verified.ok()) << row.what;
      EXPECT_EQ(verified.error().message, row.error) << row.what;
    }
  }
}

TEST(Minisign, ReadsTheReleaseATrustedCommentNames) {
  Result<SignedRelease> release =
      readSignedRelease("timestamp:1 file:nuvrel-1.2.3 version:1.2.3 platform:linux-x86_64");
  ASSERT_TRUE(release.ok());
  EXPECT_EQ(release->version, "1.2.3");
  EXPECT_EQ(release->platform, "linux-x86_64");
  // minisign's own default comment, tab-separated, binds nothing.
  for (const char* unbound : {"timestamp:1\tfile:nuvrel\thashed", "version:1.2.3", ""}) {
    // The second text names a version but no platform, which is refused like the empty one: both
    // fields are needed.
    EXPECT_EQ(readSignedRelease(unbound).error().message,
              "the update signature does not name its version and platform")
        << unbound;
  }
}

// Three forms are refused: an empty text, a base64 wrapping of one bare line without the comment
// line above it, and the key file's text without the outer base64.
TEST(Minisign, PublicKeyForm) {
  EXPECT_FALSE(parseMinisignPublicKey("").ok());
  EXPECT_FALSE(
      parseMinisignPublicKey(base64("RWSFJapWY5lw+4kaB3Y8PNZjIKUA72R/w7uUEjubRc0spBpGaYwgKyzU"))
          .ok());
  EXPECT_FALSE(parseMinisignPublicKey(fixture("release.pub")).ok());
}

}  // namespace
}  // namespace nuvrel
