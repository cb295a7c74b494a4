// The service's flows over real HTTP: sign-up to sharing, as the desktop client drives them.
#include "test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

namespace nuvrel::server::testing {
namespace {

// The ids differ in their first digit alone. Each test builds its own TestServer and expects
// versions to count from 1, so the same ids serve several tests; kItem is also the id of the
// shared item in the collections test.
const std::string kItem = "0b0f7c3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f";
const std::string kItem2 = "1b0f7c3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f";
const std::string kItem3 = "2b0f7c3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f";

// The body of a valid item save. A `version_base` of 0 asks for a creation, and any other number
// names the version the edit started from. `fill` is the byte the sealed fields are made of, so a
// test can tell one save from another: the re-sealed item of the collections test uses 9 where
// ordinary saves have 7.
json sealed(int version_base, unsigned char fill = 7) {
  return {{"ciphertext", b64(40, fill)},    {"iv", b64(12, fill)},     {"tag", b64(16, fill)},
          {"encryptedName", b64(20, fill)}, {"nameIv", b64(12, fill)}, {"nameTag", b64(16, fill)},
          {"baseVersion", version_base}};
}

// `secret` must be the number the account was created with, or the password check fails. No
// "deviceId" is sent, so a sign-in with this body comes from a device the server does not
// recognise; the PIN test adds the member itself when it needs a known device.
json login_body(const std::string& email, unsigned char secret) {
  return {{"email", email},
          {"authHash", b64(32, secret)},
          {"deviceName", "Nuvrel — Linux"},
          {"replaceDevice", false}};
}

// The steps build on each other: the right password is refused until the link from the sign-up
// mail is confirmed, and the device id from the first sign-in is what the later sign-ins are
// compared with.
TEST(Flow, SignUpConfirmationAndSignIn) {
  TestServer s;
  // The address is written in mixed case here and in other cases below, so the test also shows
  // that case does not matter when an account is looked up. The 9 is the password secret that the
  // sign-ins repeat, and the 4 fills the salt that prelogin and the vault key must return.
  ASSERT_EQ(
      s.call("POST", "/api/desktop/signup", signup_body("Ann@Example.org", 9, 4, "ar")).status,
      200);

  // The password is right, so the answer names the missing confirmation instead of invalid
  // credentials.
  auto unverified = s.call("POST", "/api/desktop/login", login_body("ann@example.org", 9));
  EXPECT_EQ(unverified.code(), "email_unverified");

  // Prelogin: the stored salt for the account, a stable decoy for unknown addresses.
  auto known = s.call("POST", "/api/desktop/prelogin", json{{"email", "ANN@example.org"}});
  EXPECT_EQ(known.data().at("kdfSalt"), b64(16, 4));
  // The same unknown address must get the same salt twice, and another address a different one. A
  // salt that changed between calls, or one shared by all unknown addresses, would show which
  // addresses have an account.
  auto decoy1 = s.call("POST", "/api/desktop/prelogin", json{{"email", "nobody@example.org"}});
  auto decoy2 = s.call("POST", "/api/desktop/prelogin", json{{"email", "nobody@example.org"}});
  auto decoy3 = s.call("POST", "/api/desktop/prelogin", json{{"email", "other@example.org"}});
  EXPECT_EQ(decoy1.status, 200);
  EXPECT_EQ(decoy1.data(), decoy2.data());
  EXPECT_NE(decoy1.data().at("kdfSalt"), decoy3.data().at("kdfSalt"));
  // The decoy's parameters equal those that the vault key reports for a real account further down,
  // so they do not give the unknown address away either.
  EXPECT_EQ(decoy1.data().at("kdfParams"),
            (json{{"memoryKib", 65536}, {"iterations", 3}, {"parallelism", 1}}));

  std::string link = s.last_link_token();
  // This has to stop the test, because the next lines read the first character and call substr(1),
  // which throws on an empty string.
  ASSERT_FALSE(link.empty());
  // Changes the first character and nothing else: a token "Axyz" is sent as "Bxyz", and "Qxyz" as
  // "Axyz". The result has the right length but is never the real token. The refusal must not use
  // up the real link, which is confirmed next.
  EXPECT_EQ(
      s.confirm_link("/account/confirm", (link[0] == 'A' ? "B" : "A") + link.substr(1)).status,
      404);
  EXPECT_EQ(s.confirm_link("/account/confirm", link).status, 200);
  EXPECT_EQ(s.confirm_link("/account/confirm", link).status, 404) << "links are single-use";

  // A wrong password and an unknown address get the same code, so the answer does not tell which
  // of the two was wrong.
  EXPECT_EQ(s.call("POST", "/api/desktop/login", login_body("ann@example.org", 8)).code(),
            "invalid_credentials");
  EXPECT_EQ(s.call("POST", "/api/desktop/login", login_body("x@example.org", 9)).code(),
            "invalid_credentials");
  auto session = s.call("POST", "/api/desktop/login", login_body("ann@example.org", 9));
  ASSERT_EQ(session.status, 200) << session.body;
  std::string token = session.data().at("token");
  std::string device = session.data().at("deviceId");
  // 43 characters of the URL-safe base64 alphabet are what 32 bytes take without padding: 256 bits
  // at 6 bits a character make 42.67, rounded up.
  EXPECT_TRUE(std::regex_match(token, std::regex("^nvd_[A-Za-z0-9_-]{43}$")));

  auto key = s.call("GET", "/api/auth/vault-key", std::nullopt, token);
  // Comparing the whole object also fails on an extra or missing member. The salt is the one
  // prelogin gave, which the client needs to derive the key that unwraps the vault key.
  EXPECT_EQ(key.data(),
            (json{{"wrappedVaultKey", b64(32, 1)},
                  {"wrapIv", b64(12, 2)},
                  {"wrapTag", b64(16, 3)},
                  {"kdfSalt", b64(16, 4)},
                  {"kdfParams", {{"memoryKib", 65536}, {"iterations", 3}, {"parallelism", 1}}}}));

  // The device id survives a sign-in; an unknown, malformed or foreign one is replaced.
  EXPECT_EQ(s.sign_in("ann@example.org", 9, device).at("deviceId"), device);
  // Bob is there to own a device id that is well formed and exists, but belongs to another
  // account.
  s.create_account("bob@example.org", 5);
  std::string bob_device = s.sign_in("bob@example.org", 5).at("deviceId");
  // One id for each way of not being ann's: bob's device, text that is no UUID, and a UUID that no
  // sign-in returned. The sign-in succeeds each time with an id that is neither the one sent nor
  // ann's first device, so a wrong id does not take over an existing device.
  for (const std::string& other : {bob_device, std::string("not-a-uuid"),
                                   std::string("ffffffff-ffff-4fff-bfff-ffffffffffff")}) {
    auto replaced = s.sign_in("ann@example.org", 9, other).at("deviceId").get<std::string>();
    EXPECT_NE(replaced, other);
    EXPECT_NE(replaced, device);
  }

  // Signing out ends the token itself: the request that returned the vault key above is now
  // refused.
  EXPECT_EQ(s.call("POST", "/api/desktop/logout", json::object(), token).status, 200);
  EXPECT_EQ(s.call("GET", "/api/auth/vault-key", std::nullopt, token).code(), "unauthorized");
}

TEST(Flow, VaultWritesConflictsAndFeed) {
  // With two changes a page, the three changes after revision 1 need two requests, which exercises
  // the paging without a long list of writes.
  TestServer s(/*feed_page_size=*/2);
  s.create_account("ann@example.org", 9);
  std::string t = s.sign_in("ann@example.org", 9).at("token");

  auto created = s.call("PUT", "/api/vault/items/" + kItem, sealed(0), t);
  ASSERT_EQ(created.status, 200) << created.body;
  // Two counters start here. The version belongs to the item and is what `baseVersion` is compared
  // with; the revision belongs to the account and moves on with every accepted vault item write,
  // whichever item it touches.
  EXPECT_EQ(created.data().at("item").at("version"), 1);
  EXPECT_EQ(created.data().at("item").at("revision"), 1);
  EXPECT_EQ(created.data().at("item").at("id"), kItem);

  // One request and its expected answer. `base` is the version the client believes it is changing,
  // and `code` stays empty where the write is accepted.
  struct Write {
    std::string method, path;
    int base;
    int status;
    std::string code;
  };
  // The rows run in this order against one account, so each depends on the state the earlier ones
  // left; moving or adding a row shifts the numbers after it. Refused writes must not use up a
  // revision: the creation above and the four accepted rows make 5, which the listing checks.
  const Write writes[] = {
      {"PUT", kItem, 0, 409, "version_conflict"},  // the id exists: not a creation
      {"PUT", kItem, 1, 200, ""},                  // version 2, revision 2
      {"PUT", kItem, 1, 409, "version_conflict"},  // based on an old version
      {"PUT", kItem2, 3, 404, "not_found"},        // never existed
      {"PUT", kItem2, 0, 200, ""},                 // revision 3
      {"PUT", kItem3, 0, 200, ""},                 // revision 4
      {"DELETE", kItem, 1, 409, "version_conflict"},
      {"DELETE", kItem, 2, 200, ""},               // tombstone version 3, revision 5
      {"DELETE", kItem, 3, 404, "not_found"},      // already gone
      {"PUT", kItem, 3, 409, "version_conflict"},  // edited after another device deleted it
  };
  for (const auto& w : writes) {
    // A deletion has no body, so its base version travels in the query.
    Answer a = w.method == "PUT"
                   ? s.call("PUT", "/api/vault/items/" + w.path, sealed(w.base), t)
                   : s.call("DELETE",
                            "/api/vault/items/" + w.path + "?baseVersion=" + std::to_string(w.base),
                            std::nullopt, t);
    EXPECT_EQ(a.status, w.status) << w.method << " " << w.path << " base " << w.base << a.body;
    EXPECT_EQ(a.code(), w.code) << w.method << " " << w.path << " base " << w.base;
  }

  auto listing = s.call("GET", "/api/vault/items", std::nullopt, t);
  // The deleted item is missing from the listing, yet its deletion still counts in the revision.
  // Two items remain from three creations.
  EXPECT_EQ(listing.data().at("revision"), 5);
  EXPECT_EQ(listing.data().at("items").size(), 2u);

  // The feed in pages of two: [item2 r3, item3 r4] then [tombstone r5].
  auto page1 = s.call("GET", "/api/vault/sync?since=1", std::nullopt, t).data();
  EXPECT_EQ(page1.at("more"), true);
  EXPECT_EQ(page1.at("reset"), false);
  // This is the revision of the last change on the page and not the account's 5. The client sends
  // it as the next `since`; with 5 it would skip the tombstone on the second page.
  EXPECT_EQ(page1.at("revision"), 4);
  ASSERT_EQ(page1.at("changes").size(), 2u);
  // The item kItem was also written at revision 2, but the feed shows an item once, at its latest
  // change. It therefore appears as the tombstone at 5, and kItem2 at 3 comes first.
  EXPECT_EQ(page1.at("changes")[0].at("id"), kItem2);
  auto page2 = s.call("GET", "/api/vault/sync?since=4", std::nullopt, t).data();
  EXPECT_EQ(page2.at("more"), false);
  EXPECT_EQ(page2.at("revision"), 5);
  // A tombstone carries four members and none of the sealed fields. It tells another device to
  // drop its copy.
  EXPECT_EQ(page2.at("changes"),
            (json::array({{{"id", kItem}, {"version", 3}, {"revision", 5}, {"deleted", true}}})));
  // A client that is up to date gets an empty page and no reset, so it can ask again with the same
  // number.
  auto current = s.call("GET", "/api/vault/sync?since=5", std::nullopt, t).data();
  EXPECT_EQ(current.at("changes").size(), 0u);
  EXPECT_EQ(current.at("more"), false);

  // A deleted id can be created again; its version continues after the tombstone's.
  auto again = s.call("PUT", "/api/vault/items/" + kItem, sealed(0), t);
  // Base 0 creates the item anew, while base 3, the tombstone's own version, was refused in the
  // table. If the version began at 1 again, a device still holding an old version 2 could later
  // match it by number and overwrite content it had never seen.
  EXPECT_EQ(again.data().at("item").at("version"), 4);
  EXPECT_EQ(again.data().at("item").at("revision"), 6);

  // A client ahead of the account, or behind the retained feed, is told to reset.
  EXPECT_EQ(s.call("GET", "/api/vault/sync?since=99", std::nullopt, t).data().at("reset"), true);
  // Deleting kItem3, which is at version 1, makes revision 7. The call comes before the compaction
  // so that the feed ends with a change the two requests after it lie on either side of.
  ASSERT_EQ(s.call("DELETE", "/api/vault/items/" + kItem3 + "?baseVersion=1", std::nullopt, t)
                .data()
                .at("revision"),
            7);
  ASSERT_TRUE(s.admin("compact-feed", {{"email", "ann@example.org"}}));
  // The same `since=1` was answered with changes earlier. After compaction the feed no longer
  // reaches back that far, and a reset keeps the client from missing changes silently. A client at
  // 7 has seen everything, so it needs none.
  EXPECT_EQ(s.call("GET", "/api/vault/sync?since=1", std::nullopt, t).data().at("reset"), true);
  EXPECT_EQ(s.call("GET", "/api/vault/sync?since=7", std::nullopt, t).data().at("reset"), false);

  // Folders carry their own version.
  EXPECT_EQ(s.call("GET", "/api/vault/folders", std::nullopt, t).data(),
            (json{{"folders", nullptr}}));
  // The folders are one sealed blob for the whole account, without an id or a sealed name. The
  // base rule is the one items follow: base 0 creates version 1, base 0 again conflicts, and base
  // 1 gives version 2.
  json folders{
      {"ciphertext", b64(30, 1)}, {"iv", b64(12, 1)}, {"tag", b64(16, 1)}, {"baseVersion", 0}};
  EXPECT_EQ(s.call("PUT", "/api/vault/folders", folders, t).data().at("folders").at("version"), 1);
  EXPECT_EQ(s.call("PUT", "/api/vault/folders", folders, t).code(), "version_conflict");
  folders["baseVersion"] = 1;
  EXPECT_EQ(s.call("PUT", "/api/vault/folders", folders, t).data().at("folders").at("version"), 2);
  EXPECT_EQ(s.call("GET", "/api/vault/folders", std::nullopt, t).data().at("folders").at("version"),
            2);
}

// Writers on several connections must not be given the same revision. If two items shared one, a
// client that had synced up to that number after the first write would never be sent the second.
TEST(Flow, ConcurrentWritesGetDistinctRevisions) {
  TestServer s;
  s.create_account("ann@example.org", 9);
  std::string t = s.sign_in("ann@example.org", 9).at("token");
  // 6 threads with 8 creations each make 48 writes, the number that both checks after the join
  // expect.
  constexpr int kThreads = 6, kEach = 8;
  std::vector<std::thread> threads;
  // The threads only count failures, and the count is checked once after they end; it is atomic
  // because they all add to it.
  std::atomic<int> failures{0};
  for (int i = 0; i < kThreads; ++i) {
    // `i` is captured by value because the loop changes it while earlier threads are still
    // running. The rest is captured by reference and must outlive the threads, which the joins
    // below ensure.
    threads.emplace_back([&, i] {
      for (int j = 0; j < kEach; ++j) {
        char id[37];
        // Writes a UUID of 36 characters and the closing null, which fills the 37 bytes exactly.
        // The number stays unique as long as kEach is at most 100: thread 2 with j = 3 gives 203,
        // printed in hex as 000000cb.
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", i * 100 + j);
        if (s.call("PUT", std::string("/api/vault/items/") + id, sealed(0), t).status != 200) {
          ++failures;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  auto listing = s.call("GET", "/api/vault/items", std::nullopt, t).data();
  // A final revision of 48 means no number was skipped or lost. With 48 different values in the
  // set as well, the items hold the revisions 1 to 48, one each.
  EXPECT_EQ(listing.at("revision"), kThreads * kEach);
  std::set<int> revisions;
  for (const auto& item : listing.at("items")) revisions.insert(item.at("revision").get<int>());
  EXPECT_EQ(revisions.size(), static_cast<std::size_t>(kThreads * kEach));
}

// Walks through the ways to finish a sign-in once two-step verification is on. The password step
// yields a ticket, and the second call trades the ticket and one factor for a session.
TEST(Flow, SecondStepByCodeBackupCodeAndEmail) {
  TestServer s;
  s.create_account("ann@example.org", 9);
  std::string t = s.sign_in("ann@example.org", 9).at("token");
  auto setup = s.call("POST", "/api/account/2fa/totp/setup", json::object(), t);
  // rfind with position 0 finds a match at the very start or nothing, so a result of 0 means the
  // text begins with this prefix.
  EXPECT_EQ(setup.data().at("otpauthUri").get<std::string>().rfind("otpauth://totp/", 0), 0u);
  EXPECT_EQ(s.call("POST", "/api/account/2fa/totp/confirm", json{{"code", "000000"}}, t).code(),
            "invalid_code");
  // The secret is what next_totp computes later codes from. The backup codes are kept because the
  // test spends two of them by index.
  auto [secret, backups] = s.enable_totp(t);
  ASSERT_EQ(backups.size(), 10u);
  auto status = s.call("GET", "/api/account/2fa", std::nullopt, t).data();
  EXPECT_EQ(status.at("enabled"), true);
  EXPECT_EQ(status.at("backupCodesLeft"), 10);

  // The password step. Its answer is a refusal by form, so the ticket and the methods sit in the
  // error object and not in the data. Each call starts a fresh sign-in with its own ticket.
  auto start = [&] {
    auto a = s.call("POST", "/api/desktop/login", login_body("ann@example.org", 9));
    EXPECT_EQ(a.code(), "two_factor_required");
    return a.body.at("error");
  };
  // `kind` is the name of the JSON member that carries the factor: "code", "backupCode" or
  // "emailCode". A request names exactly one of them.
  auto second = [&](const std::string& ticket, const char* kind, const std::string& value) {
    return s.call("POST", "/api/desktop/login/2fa",
                  json{{"ticket", ticket}, {kind, value}, {"replaceDevice", false}});
  };

  auto needed = start();
  EXPECT_EQ(needed.at("methods"), json::array({"totp", "backup"}));
  std::string ticket = needed.at("ticket");
  // A wrong code does not use up the ticket: the same ticket succeeds two lines further down, so a
  // mistyped code does not force the user back to the password.
  EXPECT_EQ(second(ticket, "code", "000000").code(), "invalid_second_factor");
  // The code is kept in a variable because the next checks send it again.
  auto code = s.next_totp(secret);
  EXPECT_EQ(second(ticket, "code", code).status, 200);
  // The ticket and the code have both been used by now, and the answer speaks of the ticket, so
  // that is checked first. The check after it takes a new ticket to leave the code as the sole
  // reason for refusal.
  EXPECT_EQ(second(ticket, "code", code).code(), "ticket_expired") << "a ticket is used once";
  EXPECT_EQ(second(start().at("ticket"), "code", code).code(), "invalid_second_factor")
      << "a code is not accepted twice";

  EXPECT_EQ(second(start().at("ticket"), "backupCode", backups[0]).status, 200);
  // Replaces the hyphen at index 5 with a space and then turns the letters to upper case, so a
  // code like abcde-fghij is sent as ABCDE FGHIJ.
  std::string typed = backups[1].substr(0, 5) + " " + backups[1].substr(6);
  for (char& ch : typed) ch = static_cast<char>(std::toupper(ch));
  EXPECT_EQ(second(start().at("ticket"), "backupCode", typed).status, 200)
      << "case, spaces and the hyphen do not matter";
  // A backup code works once. The new ticket is valid, so the refusal concerns the code alone.
  EXPECT_EQ(second(start().at("ticket"), "backupCode", backups[0]).code(), "invalid_second_factor");

  // The e-mail fallback needs a code to turn on and then adds "email" to the methods.
  EXPECT_EQ(s.call("POST", "/api/account/2fa/email-code", json{{"on", true}}, t).code(),
            "bad_request");
  // A fresh code is taken because the one from the sign-in above is spent and would be refused.
  EXPECT_EQ(s.call("POST", "/api/account/2fa/email-code",
                   json{{"on", true}, {"code", s.next_totp(secret)}}, t)
                .status,
            200);
  // The methods are read from a new sign-in, made after the setting changed.
  auto with_email = start();
  EXPECT_EQ(with_email.at("methods"), json::array({"totp", "backup", "email"}));
  // The ticket is enough to ask for the mail, since no session exists yet. The test has to stop if
  // this fails: last_code below would have no new code to return.
  ASSERT_EQ(
      s.call("POST", "/api/desktop/login/2fa/email", json{{"ticket", with_email.at("ticket")}})
          .status,
      200);
  // Asking for the mail does not use up the ticket; it still completes the sign-in here.
  EXPECT_EQ(second(with_email.at("ticket"), "emailCode", s.last_code()).status, 200);

  // Tickets last five minutes.
  std::string late = start().at("ticket");
  // 300,001 ms, one past the five minutes. The code sent next is computed after the clock has
  // moved, so the ticket's age is the one thing wrong with the request.
  s.advance_ms(5 * 60 * 1000 + 1);
  EXPECT_EQ(second(late, "code", s.next_totp(secret)).code(), "ticket_expired");

  // Suspension ends a pending second step and refuses sign-in.
  std::string pending = start().at("ticket");
  ASSERT_TRUE(s.admin("suspend", {{"email", "ann@example.org"}}));
  // The ticket is recent and the code right, so the suspension alone stops the sign-in.
  EXPECT_EQ(second(pending, "code", s.next_totp(secret)).code(), "account_suspended");
  EXPECT_EQ(s.call("POST", "/api/desktop/login", login_body("ann@example.org", 9)).code(),
            "account_suspended");
  // The token was issued before the suspension and stops working too, so suspending an account
  // also cuts off devices that are already signed in.
  EXPECT_EQ(s.call("GET", "/api/auth/vault-key", std::nullopt, t).code(), "unauthorized");
}

TEST(Flow, PinUnlockCountsWrongTriesAndServesAsSecondStep) {
  TestServer s;
  s.create_account("ann@example.org", 9);
  auto session = s.sign_in("ann@example.org", 9);
  // `t` is not constant: the `unlock` helper captures it by reference, and after the second
  // sign-in it is given the new token, so the last `unlock` of the test runs in the new session.
  std::string t = session.at("token"), device = session.at("deviceId");
  json setup{{"authHash", b64(32, 9)}, {"pinAuth", b64(32, 44)}};
  // Setting a PIN takes the account password as well as a session. Here the password secret is 1
  // where the account has 9.
  EXPECT_EQ(
      s.call("POST", "/api/pin/setup", json{{"authHash", b64(32, 1)}, {"pinAuth", b64(32, 44)}}, t)
          .code(),
      "wrong_password");
  auto made = s.call("POST", "/api/pin/setup", setup, t);
  ASSERT_EQ(made.status, 200) << made.body;
  std::string share = made.data().at("serverShare");
  // 44 characters are what 32 bytes take in padded base64: 11 groups of four.
  EXPECT_EQ(share.size(), 44u);
  // A working PIN is not overwritten, even with the right password. Further down the same request
  // succeeds, because by then the PIN has been turned off.
  EXPECT_EQ(s.call("POST", "/api/pin/setup", setup, t).code(), "pin_exists");

  auto unlock = [&](unsigned char pin) {
    return s.call("POST", "/api/pin/unlock", json{{"pinAuth", b64(32, pin)}}, t);
  };
  // Unlocking returns the very share that the setup gave; a different one would be of no use for
  // what the client sealed with the first.
  EXPECT_EQ(unlock(44).data().at("serverShare"), share);
  // A right PIN resets the count; five wrong ones in a row turn the PIN off.
  EXPECT_EQ(unlock(1).body.at("error").at("attemptsLeft"), 4);
  // Without this reset the loop below would begin at 3, since one wrong try has been counted
  // already.
  EXPECT_EQ(unlock(44).status, 200);
  // Four wrong tries report 4, 3, 2 and 1 left. The fifth is not reported as 0 left but as a
  // locked PIN.
  for (int left = 4; left >= 1; --left) {
    auto wrong = unlock(1);
    EXPECT_EQ(wrong.code(), "invalid_pin");
    EXPECT_EQ(wrong.body.at("error").at("attemptsLeft"), left);
  }
  EXPECT_EQ(unlock(1).code(), "pin_locked");
  EXPECT_EQ(unlock(44).code(), "pin_locked") << "the PIN is off, the right one included";

  // PIN as second sign-in step on the device that holds it (it survives sign-out).
  ASSERT_EQ(s.call("POST", "/api/pin/setup", setup, t).status, 200);
  // Two-step verification is turned on so that the next sign-in stops at the second step. The
  // returned secret and codes are not needed, because the PIN finishes that sign-in.
  auto totp = s.enable_totp(t);
  (void)totp;
  s.call("POST", "/api/desktop/logout", json::object(), t);
  json login = login_body("ann@example.org", 9);
  // Without the device id the server could not know that this is the device with the PIN, and
  // would not offer it.
  login["deviceId"] = device;
  auto needed = s.call("POST", "/api/desktop/login", login).body.at("error");
  EXPECT_EQ(needed.at("methods"), json::array({"pin", "totp", "backup"}));
  // Both tries use the ticket from `needed`, so a wrong PIN, like a wrong code, leaves the ticket
  // valid.
  auto second = [&](unsigned char pin) {
    return s.call("POST", "/api/desktop/login/2fa",
                  json{{"ticket", needed.at("ticket")}, {"pinAuth", b64(32, pin)}});
  };
  auto wrong = second(2);
  EXPECT_EQ(wrong.code(), "invalid_pin");
  // Wrong tries at sign-in are counted down like those at unlock, starting from the same five.
  EXPECT_EQ(wrong.body.at("error").at("attemptsLeft"), 4);
  auto right = second(44);
  ASSERT_EQ(right.status, 200) << right.body;
  // The new session belongs to the same device, which is why the PIN can still be removed with its
  // token at the end.
  EXPECT_EQ(right.data().at("deviceId"), device);
  t = right.data().at("token");

  // Another device has no PIN, so "pin" is not offered to it.
  auto other = s.call("POST", "/api/desktop/login", login_body("ann@example.org", 9));
  EXPECT_EQ(other.body.at("error").at("methods"), json::array({"totp", "backup"}));

  // The authenticator share: 410 before setup and after disabling.
  EXPECT_EQ(s.call("POST", "/api/desktop/hello/unlock", json::object(), t).status, 410);
  // Like the PIN, this share takes the account password to set up; the unlock after it needs the
  // session alone and returns the same data.
  auto hello = s.call("POST", "/api/desktop/hello/setup", json{{"authHash", b64(32, 9)}}, t);
  ASSERT_EQ(hello.status, 200);
  EXPECT_EQ(hello.data().at("serverShare").get<std::string>().size(), 44u);
  EXPECT_EQ(s.call("POST", "/api/desktop/hello/unlock", json::object(), t).data(), hello.data());
  EXPECT_EQ(s.call("DELETE", "/api/desktop/hello", std::nullopt, t).status, 200);
  EXPECT_EQ(s.call("POST", "/api/desktop/hello/unlock", json::object(), t).status, 410);
  EXPECT_EQ(s.call("DELETE", "/api/pin", std::nullopt, t).status, 200);
  // A removed PIN gives the same answer as one turned off by wrong tries.
  EXPECT_EQ(unlock(44).code(), "pin_locked");
}

// A collection key as sealed for one member. The key version must be the collection's own or the
// new one being set, and `fill` tells the members' seals apart.
json seal(int key_version, unsigned char fill) {
  return {{"keyVersion", key_version},
          {"ephemeralPublicKey", b64(65, fill)},
          {"keyIv", b64(12, fill)},
          {"sealedKey", b64(32, fill)},
          {"keyTag", b64(16, fill)}};
}

// Access to a collection depends on three things that are tried separately: the member's
// permission, the key version of the write and the item's base version. A refused write keeps the
// other two right, so its code points at one cause.
TEST(Flow, SharedCollectionsHonourPermissionAndKeyVersion) {
  TestServer s;
  s.create_account("ann@example.org", 9);
  s.create_account("bob@example.org", 8);
  s.create_account("cat@example.org", 7);
  std::string ann = s.sign_in("ann@example.org", 9).at("token");
  std::string bob = s.sign_in("bob@example.org", 8).at("token");
  std::string cat = s.sign_in("cat@example.org", 7).at("token");

  // An account without sharing keys gets null and an empty list, not an error.
  auto empty = s.call("GET", "/api/desktop/shared", std::nullopt, ann).data();
  EXPECT_TRUE(empty.at("keys").is_null());
  EXPECT_EQ(empty.at("collections"), json::array());

  ASSERT_TRUE(s.admin("set-keys", {{"email", "ann@example.org"},
                                   {"publicKey", b64(65, 4)},
                                   {"encryptedPrivateKey", b64(150, 5)},
                                   {"privateKeyIv", b64(12, 6)},
                                   {"privateKeyTag", b64(16, 7)}}));
  const std::string col = "3c0f7c3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f";
  // Every member is listed with a permission and a seal of the same key version as the collection.
  // Cat is left out, which the write by a non-member relies on.
  auto made =
      s.admin("create-collection",
              {{"id", col},
               {"encryptedName", b64(20, 1)},
               {"nameIv", b64(12, 1)},
               {"nameTag", b64(16, 1)},
               {"keyVersion", 1},
               {"members",
                {{{"email", "ann@example.org"}, {"permission", "EDIT"}, {"seal", seal(1, 2)}},
                 {{"email", "bob@example.org"}, {"permission", "READ"}, {"seal", seal(1, 3)}}}}});
  ASSERT_TRUE(made) << made.error().code;
  EXPECT_FALSE(s.admin("add-member", {{"collectionId", col},
                                      {"email", "cat@example.org"},
                                      {"permission", "EDIT"},
                                      {"seal", seal(2, 3)}}))
      << "a seal of another key version is refused";

  auto listing = s.call("GET", "/api/desktop/shared", std::nullopt, ann).data();
  EXPECT_EQ(listing.at("keys").at("publicKey"), b64(65, 4));
  ASSERT_EQ(listing.at("collections").size(), 1u);
  auto c = listing.at("collections")[0];
  EXPECT_EQ(c.at("id"), col);
  EXPECT_EQ(c.at("permission"), "EDIT");
  // Ann is given the seal made for her, with fill 2, and not bob's with fill 3.
  EXPECT_EQ(c.at("seal"), seal(1, 2));

  auto path = "/api/collections/" + col + "/items/" + kItem;
  // Sends a shared item save. The key version names the collection key the client sealed the item
  // with, next to the usual base version.
  auto put = [&](const std::string& token, int key_version, int base) {
    json body = sealed(base);
    body["keyVersion"] = key_version;
    return s.call("PUT", path, body, token);
  };
  EXPECT_EQ(put(ann, 1, 0).data(), (json{{"version", 1}}));
  EXPECT_EQ(put(ann, 1, 0).code(), "version_conflict");
  // The base is the current version 1, so the old key version is the only reason for the refusal.
  // Bob's write after it has both numbers right and fails on his READ permission.
  EXPECT_EQ(put(ann, 0, 1).code(), "stale_key");
  EXPECT_EQ(put(bob, 1, 1).code(), "forbidden");
  EXPECT_EQ(put(cat, 1, 1).status, 404) << "a non-member sees no collection";
  // The four refused writes left the item at version 1, so base 1 is still right.
  EXPECT_EQ(put(ann, 1, 1).data(), (json{{"version", 2}}));

  auto items =
      s.call("GET", "/api/desktop/shared", std::nullopt, bob).data()["collections"][0]["items"];
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].at("version"), 2);
  EXPECT_EQ(items[0].at("keyVersion"), 1);

  // A new key: writes under the old version are stale until the client reloads.
  json missingName = {{"collectionId", col},
                      {"keyVersion", 2},
                      {"seals",
                       {{{"email", "ann@example.org"}, {"seal", seal(2, 8)}},
                        {{"email", "bob@example.org"}, {"seal", seal(2, 9)}}}}};
  EXPECT_FALSE(s.admin("replace-key", missingName)) << "a new key needs the name sealed anew";
  // The refused attempt changed nothing, so version 2 is still free. No items are passed this
  // time, and the stored item keeps its version 2, which the next two writes use as their base.
  ASSERT_TRUE(s.admin("replace-key", {{"collectionId", col},
                                      {"keyVersion", 2},
                                      {"encryptedName", b64(20, 2)},
                                      {"nameIv", b64(12, 2)},
                                      {"nameTag", b64(16, 2)},
                                      {"seals",
                                       {{{"email", "ann@example.org"}, {"seal", seal(2, 8)}},
                                        {{"email", "bob@example.org"}, {"seal", seal(2, 9)}}}}}));
  EXPECT_EQ(put(ann, 1, 2).code(), "stale_key");
  EXPECT_EQ(put(ann, 2, 2).data(), (json{{"version", 3}}));
  // Replacing the key again, with the item sealed anew, moves the item's version on.
  json resealed = sealed(0, 9);
  // An item in a key replacement is named by its id and has no base version. The fill of 9 lets
  // the check below recognise the new ciphertext.
  resealed.erase("baseVersion");
  resealed["id"] = kItem;
  ASSERT_TRUE(s.admin("replace-key", {{"collectionId", col},
                                      {"keyVersion", 3},
                                      {"encryptedName", b64(20, 3)},
                                      {"nameIv", b64(12, 3)},
                                      {"nameTag", b64(16, 3)},
                                      {"seals",
                                       {{{"email", "ann@example.org"}, {"seal", seal(3, 8)}},
                                        {{"email", "bob@example.org"}, {"seal", seal(3, 9)}}}},
                                      {"items", {resealed}}}));
  // Bob's view is read to show that the new key, name and item reach the members. The item was at
  // version 3 after ann's write, and the re-sealing makes it 4.
  auto after = s.call("GET", "/api/desktop/shared", std::nullopt, bob).data()["collections"][0];
  EXPECT_EQ(after.at("keyVersion"), 3);
  EXPECT_EQ(after.at("encryptedName"), b64(20, 3));
  EXPECT_EQ(after.at("seal").at("keyVersion"), 3);
  EXPECT_EQ(after.at("items")[0].at("keyVersion"), 3);
  EXPECT_EQ(after.at("items")[0].at("version"), 4);
  EXPECT_EQ(after.at("items")[0].at("ciphertext"), b64(40, 9));
  // The next edit has to build on 4, the version made by the key replacement and not by a save.
  EXPECT_EQ(put(ann, 3, 4).data(), (json{{"version", 5}}));

  // A deletion seals nothing, so it carries a base version and no key version.
  auto del = [&](const std::string& token, int base) {
    return s.call("DELETE", path + "?baseVersion=" + std::to_string(base), std::nullopt, token);
  };
  EXPECT_EQ(del(bob, 5).code(), "forbidden");
  EXPECT_EQ(del(ann, 4).code(), "version_conflict");
  EXPECT_EQ(del(ann, 5).status, 200);
  EXPECT_EQ(del(ann, 6).code(), "not_found");

  ASSERT_TRUE(
      s.admin("set-permission",
              {{"collectionId", col}, {"email", "ann@example.org"}, {"permission", "READ"}}));
  // The changed permission applies at once to the token ann already holds. Her key version is the
  // current one, so the permission decides.
  EXPECT_EQ(put(ann, 3, 0).code(), "forbidden");
  ASSERT_TRUE(s.admin("remove-member", {{"collectionId", col}, {"email", "bob@example.org"}}));
  // Bob's session still works after his removal, but the collection is gone from his list.
  EXPECT_EQ(s.call("GET", "/api/desktop/shared", std::nullopt, bob).data().at("collections"),
            json::array());
}

TEST(Flow, AccountFunctions) {
  TestServer s;
  s.create_account("ann@example.org", 9);
  auto first = s.sign_in("ann@example.org", 9);
  // No device id is sent, so this becomes a second device of the same account. It is the one
  // revoked later.
  auto second = s.sign_in("ann@example.org", 9);
  std::string t = first.at("token");

  EXPECT_EQ(
      s.call("GET", "/api/account/recovery", std::nullopt, t).data(),
      (json{{"hasRecoveryKey", false}, {"recoverySetAt", nullptr}, {"recoveryEmail", nullptr}}));
  json recovery{{"authHash", b64(32, 9)},
                {"recoveryWrappedVaultKey", b64(32, 1)},
                {"recoveryWrapIv", b64(12, 1)},
                {"recoveryWrapTag", b64(16, 1)},
                {"recoveryAuthHash", b64(32, 2)}};
  // A copy with one member changed, so the password secret is the sole difference between the
  // refused and the accepted request.
  json wrong = recovery;
  wrong["authHash"] = b64(32, 1);
  EXPECT_EQ(s.call("POST", "/api/account/recovery-key", wrong, t).code(), "wrong_password");
  EXPECT_EQ(s.call("POST", "/api/account/recovery-key", recovery, t).data(),
            (json{{"hasRecoveryKey", true}}));
  ASSERT_EQ(s.call("POST", "/api/account/recovery-email",
                   json{{"email", "safe@example.net"}, {"locale", "en"}}, t)
                .status,
            200);
  // The link from the mail is confirmed before the address is read back below.
  EXPECT_EQ(s.confirm_link("/account/recovery-email/confirm", s.last_link_token()).status, 200);
  auto rec = s.call("GET", "/api/account/recovery", std::nullopt, t).data();
  EXPECT_EQ(rec.at("hasRecoveryKey"), true);
  // The time depends on the server's clock, so the test checks that there is one and not its
  // value.
  EXPECT_TRUE(rec.at("recoverySetAt").is_string());
  EXPECT_EQ(rec.at("recoveryEmail"), "safe@example.net");

  EXPECT_EQ(s.call("GET", "/api/account/preferences", std::nullopt, t).data(),
            (json{{"dateLocale", "ar-IQ"}}));
  EXPECT_EQ(s.call("POST", "/api/account/preferences", json{{"dateLocale", "ar-EG"}}, t).data(),
            (json{{"dateLocale", "ar-EG"}}));
  // Only "logins" is sent. The switch left out keeps its value, and the answer shows both.
  EXPECT_EQ(s.call("POST", "/api/account/auto-save", json{{"logins", true}}, t).data(),
            (json{{"logins", true}, {"cards", false}}));
  EXPECT_EQ(s.call("GET", "/api/account/auto-save", std::nullopt, t).data(),
            (json{{"logins", true}, {"cards", false}}));

  auto devices = s.call("GET", "/api/devices", std::nullopt, t).data().at("devices");
  ASSERT_EQ(devices.size(), 2u);
  // "current" must be true on the row of the asking device and false on the other; the comparison
  // checks both in one expression.
  for (const auto& d : devices) EXPECT_EQ(d.at("current"), d.at("id") == first.at("deviceId"));
  std::string other = second.at("deviceId");
  std::string upper = other;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
  // The id exists but is in upper case, and the path takes the lower-case form alone, so it is
  // refused as malformed before any lookup.
  EXPECT_EQ(s.call("DELETE", "/api/devices/" + upper, std::nullopt, t).code(), "bad_request");
  EXPECT_EQ(s.call("DELETE", "/api/devices/" + other, std::nullopt, t).status, 200);
  EXPECT_EQ(s.call("DELETE", "/api/devices/" + other, std::nullopt, t).code(), "not_found");
  // Revoking a device ends its token, while the token that made the request goes on working.
  EXPECT_EQ(s.call("GET", "/api/auth/vault-key", std::nullopt, second.at("token")).code(),
            "unauthorized");
  EXPECT_EQ(s.call("GET", "/api/devices", std::nullopt, t).data().at("devices").size(), 1u);

  // Deletion: the address must match, and with two-step verification on a code is needed.
  auto totp = s.enable_totp(t);
  // The body is completed one member at a time, so the answers show the order of the checks: the
  // address first, then whether a code is present, then whether it is right.
  json del{{"authHash", b64(32, 9)}, {"confirmEmail", "other@example.org"}};
  EXPECT_EQ(s.call("POST", "/api/account/delete", del, t).code(), "confirm_mismatch");
  // Surrounding spaces and case are ignored, so the request gets past the address check and asks
  // for the code.
  del["confirmEmail"] = "  ANN@example.org ";
  EXPECT_EQ(s.call("POST", "/api/account/delete", del, t).code(), "second_factor_required");
  del["code"] = "000000";
  EXPECT_EQ(s.call("POST", "/api/account/delete", del, t).code(), "invalid_code");
  ASSERT_TRUE(s.admin("set-admin", {{"email", "ann@example.org"}}));
  // The body still holds the wrong code 000000, so the answer also shows that an administrator
  // account is refused before the code is looked at.
  EXPECT_EQ(s.call("POST", "/api/account/delete", del, t).code(), "admin_account");
  ASSERT_TRUE(s.admin("set-admin", {{"email", "ann@example.org"}, {"admin", false}}));
  del["code"] = s.next_totp(totp.first);
  EXPECT_EQ(s.call("POST", "/api/account/delete", del, t).status, 200);
  EXPECT_EQ(s.call("GET", "/api/auth/vault-key", std::nullopt, t).code(), "unauthorized");
  // A deleted account answers like an address that never had one.
  EXPECT_EQ(s.call("POST", "/api/desktop/login", login_body("ann@example.org", 9)).code(),
            "invalid_credentials");
}

TEST(Flow, RepeatedFailuresAreRateLimited) {
  TestServer s;
  s.create_account("ann@example.org", 9);
  // Ten failures are still answered as wrong credentials. The eleventh request has the right
  // password and is refused all the same, so the limit holds before the password counts.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(s.call("POST", "/api/desktop/login", login_body("ann@example.org", 1)).code(),
              "invalid_credentials");
  }
  auto limited = s.call("POST", "/api/desktop/login", login_body("ann@example.org", 9));
  EXPECT_EQ(limited.status, 429);
  // Fifteen minutes, or 900,000 ms, after the last attempt the account can sign in again.
  s.advance_ms(15 * 60 * 1000);
  EXPECT_EQ(s.call("POST", "/api/desktop/login", login_body("ann@example.org", 9)).status, 200);
}

TEST(Flow, DeviceTokensExpireWhenLeftUnusedAndThirtyDaysAfterSignIn) {
  constexpr std::int64_t kDay = 24LL * 3600 * 1000;
  // The idle limit is set to 10 days, well under the thirty from sign-in, so that each limit can
  // be reached without the other.
  TestServer s([](Config& c) { c.token_idle_ms = 10 * kDay; });
  s.create_account("ann@example.org", 9);
  std::string kept = s.sign_in("ann@example.org", 9).at("token");
  // Both tokens are the same age; `left` is not used again until 27 days have passed.
  std::string left = s.sign_in("ann@example.org", 9).at("token");
  auto list = [&](const std::string& token) {
    return s.call("GET", "/api/vault/items", std::nullopt, token);
  };
  // Used every 9 days, a token outlives the idle limit; one left unused past it is refused, and
  // stays refused.
  for (int i = 0; i < 3; ++i) {
    // Each step of 9 days stays under the idle limit, and each use starts that count again. After
    // three rounds `kept` is 27 days old.
    s.advance_ms(9 * kDay);
    EXPECT_EQ(list(kept).status, 200) << i;
  }
  auto expired = list(left);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.code(), "unauthorized");
  // The refused request must not count as a use, or it would bring the token back to life for this
  // second one.
  EXPECT_EQ(list(left).status, 401);
  // However much it is used, thirty days after its sign-in it stops working.
  s.advance_ms(3 * kDay);
  // 27 + 3 days is exactly thirty, which is still accepted; one millisecond more is not. The token
  // was used just before, so its age ends it and not the idle limit.
  EXPECT_EQ(list(kept).status, 200);
  s.advance_ms(1);
  EXPECT_EQ(list(kept).code(), "unauthorized");
  // Signing in again gives a working token.
  std::string fresh = s.sign_in("ann@example.org", 9).at("token");
  EXPECT_EQ(list(fresh).status, 200);
}

TEST(Flow, PagesReleasesAndCors) {
  TestServer s;
  // Without a published release the answer is 204, no content, rather than an error.
  EXPECT_EQ(s.get("/desktop/latest.json").status, 204);
  // An ofstream does not create missing directories, so this has to come first.
  std::filesystem::create_directories(s.release_dir());
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the request reads it.
  std::ofstream(s.release_dir() / "latest.json") << R"({"version":"0.10.8"})";
  auto manifest = s.get("/desktop/latest.json");
  EXPECT_EQ(manifest.status, 200);
  EXPECT_EQ(manifest.body, R"({"version":"0.10.8"})");
  // %2F is an encoded slash: decoded, the name would be ../service.db, outside the release
  // directory.
  EXPECT_EQ(s.get("/desktop/..%2Fservice.db").status, 404);

  for (const char* path : {"/settings", "/terms", "/privacy"}) {
    auto shown = s.get(path);
    EXPECT_EQ(shown.status, 200) << path;
    // The closing bracket is left out of the search so that the tag may carry attributes.
    EXPECT_NE(shown.body.find("<html"), std::string::npos) << path;
  }

  // The allowed origin is repeated in the header, and the other origin after it is not. The test
  // looks at the header alone, not at the status.
  EXPECT_EQ(
      s.get("/api/vault/items", "http://localhost:5173", "Access-Control-Allow-Origin").header,
      "http://localhost:5173");
  EXPECT_EQ(s.get("/api/vault/items", "https://evil.example", "Access-Control-Allow-Origin").header,
            "");
  auto unknown = s.call("GET", "/api/nothing-here");
  EXPECT_EQ(unknown.status, 404);
  // An unknown path under /api gets the error envelope as well, so the client can read a code from
  // it.
  EXPECT_EQ(unknown.code(), "not_found");
}

}  // namespace
}  // namespace nuvrel::server::testing
