/*
 * Checks the commands that keep secrets against a fake credential store held in memory. A key is
 * checked first, then the size of the value, and only then is the store called; its call counter
 * shows that a refusal stopped before it. Values go in through set and are compared both in the
 * fake's tables and through get. Failures of the store and damaged secrets are planted directly in
 * the fake.
 */
#include "commands/secure_store.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace nuvrel {
namespace {

class SecureStore : public ::testing::Test {
 protected:
  testing::FakeCredentialStore store;
  SecureStoreCommands commands{store, "com.nuvrel.desktop"};
};

TEST_F(SecureStore, EntriesFollowTheCredentialManagerNaming) {
  ASSERT_TRUE(commands.set("session", R"({"token":"t"})").ok());
  // The entry's name is the key, a dot and the service name, while user and service are also
  // stored separately.
  EXPECT_EQ(store.entries.at("session.com.nuvrel.desktop"), R"({"token":"t"})");
  EXPECT_EQ(store.users.at("session.com.nuvrel.desktop"), "session");
  EXPECT_EQ(store.services.at("session.com.nuvrel.desktop"), "com.nuvrel.desktop");
  EXPECT_EQ(*commands.get("session"), R"({"token":"t"})");
}

TEST_F(SecureStore, RoundTripsTextOutsideAscii) {
  const std::string value = "كلمة 🔑 é";
  ASSERT_TRUE(commands.set("pin", value).ok());
  EXPECT_EQ(store.entries.at("pin.com.nuvrel.desktop"), value);
  EXPECT_EQ(*commands.get("pin"), value);
}

TEST_F(SecureStore, MissingEntriesReadAsNullAndDeleteSucceeds) {
  // Reading or deleting an entry that does not exist gives a null value and no error.
  EXPECT_EQ(*commands.get("hello"), nullptr);
  EXPECT_EQ(*commands.remove("hello"), nullptr);
  ASSERT_TRUE(commands.set("hello", "x").ok());
  ASSERT_TRUE(commands.remove("hello").ok());
  EXPECT_EQ(*commands.get("hello"), nullptr);
}

TEST_F(SecureStore, OnlyTheThreeKeysExactlyAsWritten) {
  for (const char* key :
       {"Session", "token", "PIN", "session ", "", "session.com.nuvrel.desktop"}) {
    // All three commands are tried with the key. The list holds near misses: other case, a
    // trailing space, an empty text and the full entry name.
    for (Answer answer : {commands.get(key), commands.set(key, "v"), commands.remove(key)}) {
      ASSERT_FALSE(answer.ok()) << key;
      EXPECT_EQ(answer.error().message, "unknown key") << key;
    }
  }
  // The count covers the whole loop, so an unknown key was refused before the store was asked.
  EXPECT_EQ(store.calls, 0);
}

struct SizeCase {
  const char* what;
  std::string key;
  std::string value;
  const char* error;  // nullptr: stored
};

// Joins the fixture's fake store with the table's rows; each row runs as its own test with a fresh
// store.
class SecureStoreSizes : public SecureStore, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SecureStoreSizes, LimitsComeBeforeAnyWrite) {
  const SizeCase& row = GetParam();
  Answer answer = commands.set(row.key, row.value);
  if (row.error == nullptr) {
    EXPECT_TRUE(answer.ok()) << row.what << ": " << answer.error().message;
    EXPECT_EQ(store.entries.size(), 1u);
  } else {
    ASSERT_FALSE(answer.ok()) << row.what;
    EXPECT_EQ(answer.error().message, row.error) << row.what;
    // A value that is too long must not reach the store at all, so no part of it is saved.
    EXPECT_EQ(store.calls, 0) << row.what;
  }
}

// 2 bytes of UTF-8 and one UTF-16 unit: "é". 4 bytes and two units: "🔑".
INSTANTIATE_TEST_SUITE_P(
    Table, SecureStoreSizes,
    ::testing::Values(
        SizeCase{"2000 bytes of two-byte characters", "pin",
                 [] {
                   // 1000 characters take 2000 bytes in UTF-8 and 1000 units, again 2000 bytes, in
                   // UTF-16, which is under 2560. The next rows sit on the edge: 1280 ASCII
                   // characters make exactly 2560 bytes and 1281 make 2562.
                   std::string s;
                   for (int i = 0; i < 1000; ++i) s += "é";
                   return s;
                 }(),
                 nullptr},
        SizeCase{"1280 ASCII characters", "session", std::string(1280, 'a'), nullptr},
        SizeCase{"1281 ASCII characters: 2562 bytes of UTF-16", "session", std::string(1281, 'a'),
                 "the secret encoded as UTF-16 is 2562 bytes, more than the credential store's "
                 "limit of 2560"},
        SizeCase{"1500 ASCII characters pass the host check, not the store's", "hello",
                 std::string(1500, 'a'),
                 "the secret encoded as UTF-16 is 3000 bytes, more than the credential store's "
                 "limit of 2560"},
        SizeCase{"500 emoji: 2000 bytes, 1000 units", "pin",
                 [] {
                   // 500 characters of two units each are 1000 units, or 2000 bytes in UTF-16, so
                   // this passes too.
                   std::string s;
                   for (int i = 0; i < 500; ++i) s += "🔑";
                   return s;
                 }(),
                 nullptr}));

TEST_F(SecureStore, StoreFailuresCarryTheStoresOwnText) {
  store.failure = "The name org.freedesktop.secrets was not provided";
  // The key and value are acceptable here, so the failure can come only from the store, and its
  // text is passed on unchanged.
  for (Answer answer : {commands.get("pin"), commands.set("pin", "v"), commands.remove("pin")}) {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message, *store.failure);
  }
}

TEST_F(SecureStore, AStoredSecretThatIsNotUtf8IsAnError) {
  // In order: an encoded surrogate, a two-byte character cut off by a bracket, and a byte that
  // UTF-8 does not use.
  for (const char* stored : {"\xED\xA0\x80", "a\xC3(", "\xFF"}) {
    // Written straight into the fake's table, past set, so that the check made by get is the one
    // under test.
    store.entries["pin.com.nuvrel.desktop"] = stored;
    Answer answer = commands.get("pin");
    ASSERT_FALSE(answer.ok()) << stored;
    EXPECT_EQ(answer.error().message, "text is not valid UTF-8") << stored;
  }
}

}  // namespace
}  // namespace nuvrel
