// The test builds' stand-in authenticator, which the desktop tests use in place of a platform one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/authenticator.h"
#include "temp_folder.h"

namespace nuvrel {
namespace {

class SoftwareAuthenticator : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
    ::setenv("NUVREL_TEST_AUTHENTICATOR", "1", 1);
    ::unsetenv("NUVREL_TEST_AUTHENTICATOR_CANCEL");
  }
  void TearDown() override {
    ::unsetenv("NUVREL_TEST_AUTHENTICATOR");
    ::unsetenv("NUVREL_TEST_AUTHENTICATOR_CANCEL");
  }
  testing::TempFolder folder_;
};

using Signature = std::optional<std::vector<uint8_t>>;

TEST_F(SoftwareAuthenticator, KeepsItsKeyAcrossRestartsAndReplacesItOnCreate) {
  const std::vector<uint8_t> challenge(128, 0x5A);
  auto first = createAuthenticator("com.nuvrel.test");
  EXPECT_EQ(*first->available(), true);
  EXPECT_EQ(*first->sign(challenge), Signature{});  // no key yet
  ASSERT_EQ(*first->create(), true);
  const Signature signed1 = *first->sign(challenge);
  ASSERT_TRUE(signed1);
  EXPECT_EQ(signed1->size(), 64u);
  EXPECT_EQ(*first->sign(challenge), signed1);  // Ed25519 is deterministic

  auto restarted = createAuthenticator("com.nuvrel.test");
  EXPECT_EQ(*restarted->sign(challenge), signed1);
  ASSERT_EQ(*restarted->create(), true);
  EXPECT_NE(*restarted->sign(challenge), signed1);

  ::setenv("NUVREL_TEST_AUTHENTICATOR_CANCEL", "1", 1);
  auto cancelling = createAuthenticator("com.nuvrel.test");
  EXPECT_EQ(*cancelling->create(), false);
  EXPECT_EQ(*cancelling->sign(challenge), Signature{});
}

TEST_F(SoftwareAuthenticator, IsOffWithoutItsSwitch) {
  ::unsetenv("NUVREL_TEST_AUTHENTICATOR");
  auto none = createAuthenticator("com.nuvrel.test");
  EXPECT_EQ(*none->available(), false);
  EXPECT_EQ(*none->create(), false);
  EXPECT_EQ(*none->sign(std::vector<uint8_t>(1, 1)), Signature{});
}

}  // namespace
}  // namespace nuvrel
