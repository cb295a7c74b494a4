// Every endpoint refuses malformed input with 400 and the error envelope, before any change.
#include "test_server.h"

#include <gtest/gtest.h>

namespace nuvrel::server::testing {
namespace {

// Used as an item id, as a collection id and to fill in route patterns. It is well formed, so a
// refusal is not about the id.
const std::string kId = "0b0f7c3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f";

// One request that must be refused. The body is text and not a json value because some cases are
// not valid JSON at all.
struct Case {
  const char* name;
  std::string method, path;
  std::string body;  // raw text, sent as is
};

// A valid item save. The cases below break one part of it at a time, so the refusal can be put
// down to that part.
json item(int base) {
  return {{"ciphertext", b64(8, 1)},    {"iv", b64(12, 1)},     {"tag", b64(16, 1)},
          {"encryptedName", b64(8, 1)}, {"nameIv", b64(12, 1)}, {"nameTag", b64(16, 1)},
          {"baseVersion", base}};
}

// `base` with one member replaced (or removed when `value` is discarded).
std::string with(json base, const char* key, json value) {
  // The discarded value serves as the mark for removal because null would be a value in its own
  // right: a member set to null is not the same input as a missing one.
  if (value.is_discarded()) {
    base.erase(key);
  } else {
    base[key] = std::move(value);
  }
  return base.dump();
}

const json kGone = json(json::value_t::discarded);

std::vector<Case> cases() {
  // The sign-up address differs from ann's, so a refusal cannot come from the address being taken.
  json signup = signup_body("new@example.org", 1, 1);
  json login{{"email", "ann@example.org"}, {"authHash", b64(32, 9)}, {"deviceName", "d"}};
  json recovery{{"authHash", b64(32, 9)},
                {"recoveryWrappedVaultKey", b64(32, 1)},
                {"recoveryWrapIv", b64(12, 1)},
                {"recoveryWrapTag", b64(16, 1)},
                {"recoveryAuthHash", b64(32, 1)}};
  // A shared item save is an item save with the key version added.
  json shared = item(0);
  shared["keyVersion"] = 1;
  json folders{
      {"ciphertext", b64(8, 1)}, {"iv", b64(12, 1)}, {"tag", b64(16, 1)}, {"baseVersion", 0}};
  std::string items = "/api/vault/items/" + kId;
  // No collection or item with this id is ever created, so an answer of 400 and not 404 shows that
  // the input is checked before anything is looked up.
  std::string col = "/api/collections/" + kId + "/items/" + kId;
  // Many cases sit just beside a valid value, such as 31 or 33 bytes where 32 are due, or 2^53
  // (9007199254740992) as a base version. In the non-canonical tag, 22 characters carry 132 bits
  // for 16 bytes of 128; the final B sets one of the 4 spare bits, which must be zero.
  return {
      {"signup: not JSON", "POST", "/api/desktop/signup", "{email:"},
      {"signup: array", "POST", "/api/desktop/signup", "[]"},
      {"signup: bad email", "POST", "/api/desktop/signup", with(signup, "email", "no-at-sign")},
      {"signup: padded email", "POST", "/api/desktop/signup", with(signup, "email", " a@b.cd")},
      {"signup: locale", "POST", "/api/desktop/signup", with(signup, "locale", "fr")},
      {"signup: authHash short", "POST", "/api/desktop/signup",
       with(signup, "authHash", b64(31, 1))},
      {"signup: salt 17", "POST", "/api/desktop/signup", with(signup, "kdfSalt", b64(17, 1))},
      {"signup: non-canonical base64", "POST", "/api/desktop/signup",
       with(signup, "wrapTag", "AAAAAAAAAAAAAAAAAAAAAB==")},
      {"signup: memory low", "POST", "/api/desktop/signup",
       with(signup, "kdfParams", {{"memoryKib", 19455}, {"iterations", 3}, {"parallelism", 1}})},
      {"signup: iterations 2.5", "POST", "/api/desktop/signup",
       with(signup, "kdfParams", {{"memoryKib", 65536}, {"iterations", 2.5}, {"parallelism", 1}})},
      {"signup: no wrapTag", "POST", "/api/desktop/signup", with(signup, "wrapTag", kGone)},
      {"prelogin: number", "POST", "/api/desktop/prelogin", R"({"email":5})"},
      {"prelogin: empty", "POST", "/api/desktop/prelogin", "{}"},
      {"login: no authHash", "POST", "/api/desktop/login", with(login, "authHash", kGone)},
      {"login: deviceId number", "POST", "/api/desktop/login", with(login, "deviceId", 3)},
      {"login: replaceDevice text", "POST", "/api/desktop/login",
       with(login, "replaceDevice", "no")},
      {"2fa: no factor", "POST", "/api/desktop/login/2fa", R"({"ticket":"x"})"},
      {"2fa: two factors", "POST", "/api/desktop/login/2fa",
       R"({"ticket":"x","code":"123456","backupCode":"abc"})"},
      {"2fa: pinAuth short", "POST", "/api/desktop/login/2fa",
       json{{"ticket", "x"}, {"pinAuth", b64(16, 1)}}.dump()},
      {"2fa email: no ticket", "POST", "/api/desktop/login/2fa/email", "{}"},
      {"logout: not an object", "POST", "/api/desktop/logout", "null"},
      {"putItem: bad id", "PUT", "/api/vault/items/not-a-uuid", item(0).dump()},
      {"putItem: negative base", "PUT", items, item(-1).dump()},
      {"putItem: base text", "PUT", items, with(item(0), "baseVersion", "0")},
      {"putItem: base beyond 2^53", "PUT", items,
       with(item(0), "baseVersion", 9007199254740992ULL)},
      {"putItem: iv 11 bytes", "PUT", items, with(item(0), "iv", b64(11, 1))},
      {"putItem: name tag missing", "PUT", items, with(item(0), "nameTag", kGone)},
      {"putItem: ciphertext not base64", "PUT", items, with(item(0), "ciphertext", "a*b=")},
      {"deleteItem: no baseVersion", "DELETE", items, ""},
      {"deleteItem: baseVersion text", "DELETE", items + "?baseVersion=x", ""},
      {"sync: no since", "GET", "/api/vault/sync", ""},
      {"sync: negative since", "GET", "/api/vault/sync?since=-1", ""},
      {"putFolders: tag 15", "PUT", "/api/vault/folders", with(folders, "tag", b64(15, 1))},
      {"putFolders: no base", "PUT", "/api/vault/folders", with(folders, "baseVersion", kGone)},
      {"pinSetup: pinAuth missing", "POST", "/api/pin/setup",
       json{{"authHash", b64(32, 9)}}.dump()},
      {"pinUnlock: pinAuth 33", "POST", "/api/pin/unlock", json{{"pinAuth", b64(33, 1)}}.dump()},
      {"helloSetup: empty", "POST", "/api/desktop/hello/setup", "{}"},
      {"helloUnlock: text body", "POST", "/api/desktop/hello/unlock", "hello"},
      {"putShared: bad collection id", "PUT", "/api/collections/zzz/items/" + kId, shared.dump()},
      {"putShared: no keyVersion", "PUT", col, with(shared, "keyVersion", kGone)},
      {"deleteShared: no baseVersion", "DELETE", col, ""},
      {"recoveryKey: short wrap", "POST", "/api/account/recovery-key",
       with(recovery, "recoveryWrappedVaultKey", b64(16, 1))},
      {"recoveryEmail: locale", "POST", "/api/account/recovery-email",
       R"({"email":"a@b.cd","locale":"de"})"},
      {"totpSetup: array", "POST", "/api/account/2fa/totp/setup", "[]"},
      {"totpConfirm: 5 digits", "POST", "/api/account/2fa/totp/confirm", R"({"code":"12345"})"},
      {"2faDisable: neither code", "POST", "/api/account/2fa/disable", "{}"},
      {"emailCode: on missing", "POST", "/api/account/2fa/email-code", R"({"code":"123456"})"},
      {"revokeDevice: not an id", "DELETE", "/api/devices/abc", ""},
      {"preferences: unknown locale", "POST", "/api/account/preferences",
       R"({"dateLocale":"en-GB"})"},
      {"autoSave: nothing to change", "POST", "/api/account/auto-save", "{}"},
      {"autoSave: text", "POST", "/api/account/auto-save", R"({"cards":"yes"})"},
      {"delete: no confirmEmail", "POST", "/api/account/delete",
       json{{"authHash", b64(32, 9)}}.dump()},
  };
}

TEST(Malformed, EveryEndpointAnswers400WithTheEnvelope) {
  TestServer s;
  s.create_account("ann@example.org", 9);
  std::string t = s.sign_in("ann@example.org", 9).at("token");
  for (const auto& c : cases()) {
    // The token is valid, so a refusal is about the input and not the session. It stays valid
    // throughout, because the malformed sign-out is refused as well.
    auto a = s.raw(c.method, c.path, c.body, t);
    EXPECT_EQ(a.status, 400) << c.name << ": " << a.body;
    EXPECT_EQ(a.code(), "bad_request") << c.name;
  }
  // Nothing was written by any of them.
  auto listing = s.call("GET", "/api/vault/items", std::nullopt, t).data();
  // Revision 0 means no item write was accepted, since the first one would have made it 1.
  EXPECT_EQ(listing.at("revision"), 0);
  EXPECT_EQ(s.call("GET", "/api/vault/folders", std::nullopt, t).data().at("folders"), nullptr);
  EXPECT_EQ(s.call("POST", "/api/desktop/prelogin", json{{"email", "new@example.org"}}).status,
            200);
  // Still the value a new account starts with, so the refused locale was not stored.
  EXPECT_EQ(s.call("GET", "/api/account/preferences", std::nullopt, t).data().at("dateLocale"),
            "ar-IQ");
}

TEST(Malformed, TokensAreCheckedBeforeBodies) {
  TestServer s;
  // No token, one of the wrong length, and one of the right form that was never issued. The body
  // "{" is malformed too, so 401 instead of 400 shows which check comes first.
  for (const auto& token :
       {std::string(""), std::string("nvd_short"), std::string("nvd_") + std::string(43, 'A')}) {
    auto a = s.raw("PUT", "/api/vault/items/" + kId, "{", token);
    EXPECT_EQ(a.status, 401) << token;
    EXPECT_EQ(a.code(), "unauthorized");
  }
}

// A path of the route, its ids filled in.
std::string path_of(const Route& route) {
  // The pattern is a regular expression in which each id is the group ([^/]*), 7 characters long.
  // Putting kId in its place gives a path the route matches; kId does not contain the group, so
  // the loop ends.
  std::string path = route.pattern;
  for (auto at = path.find("([^/]*)"); at != std::string::npos; at = path.find("([^/]*)")) {
    path.replace(at, 7, kId);
  }
  return path;
}

// A JSON object of exactly `size` bytes.
std::string padded_body(std::size_t size) {
  std::string body = R"({"pad":")";
  // The opening text is 8 characters and the closing 2, so a size of 20 gets 10 times x. The size
  // must be at least 10; below that the unsigned subtraction wraps round to a huge count.
  body.append(size - body.size() - 2, 'x');
  return body + "\"}";
}

TEST(Malformed, EachRouteRefusesABodyLongerThanItsLargestValidOne) {
  TestServer s;
  s.create_account("ann@example.org", 9);
  // The limits come from the service's own route table, so a route added there is tested without a
  // change here.
  for (const Route& route : Service::routes()) {
    if (!route.body) continue;
    SCOPED_TRACE(std::string(route.method) + " " + route.pattern);
    // Signed in afresh for each request: one of them signs out.
    auto send = [&](std::size_t size) {
      std::string t = s.sign_in("ann@example.org", 9).at("token");
      return s.raw(route.method, path_of(route), padded_body(size), t);
    };
    auto at_limit = send(route.max_body);
    // A padded body is seldom valid for the route, so another refusal is fine here; what matters
    // is that its length is accepted. One byte more must be refused for its length.
    EXPECT_NE(at_limit.status, 413) << at_limit.body;
    auto beyond = send(route.max_body + 1);
    EXPECT_EQ(beyond.status, 413) << beyond.body;
    EXPECT_EQ(beyond.code(), "too_large");
  }
  // Beyond every route's limit, the body is not even read.
  auto huge = s.raw("POST", "/api/desktop/login", std::string(16 << 20, '['));
  // The 16 MiB of open brackets are not JSON either, but the answer is about the size and not the
  // syntax.
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(huge.code(), "too_large");
}

TEST(Malformed, TheLargestValidSavesFitTheirLimits) {
  TestServer s;
  s.create_account("ann@example.org", 9);
  std::string t = s.sign_in("ann@example.org", 9).at("token");
  // Sealed blobs of the most characters a field takes.
  std::string blob(kMaxBase64, 'A');
  // Both blobs of an item are at their longest together, so the item route's limit has to leave
  // room for two of them. The folders save below carries one.
  json saved = item(0);
  saved["ciphertext"] = blob;
  saved["encryptedName"] = blob;
  auto a = s.call("PUT", "/api/vault/items/" + kId, saved, t);
  EXPECT_EQ(a.status, 200) << a.code();
  json folders{{"ciphertext", blob}, {"iv", b64(12, 1)}, {"tag", b64(16, 1)}, {"baseVersion", 0}};
  auto f = s.call("PUT", "/api/vault/folders", folders, t);
  EXPECT_EQ(f.status, 200) << f.code();
}

TEST(Malformed, NestingDeeperThanTheLimitIsRefused) {
  TestServer s;
  s.create_account("ann@example.org", 9);
  std::string t = s.sign_in("ann@example.org", 9).at("token");
  // Repeats `open`, puts a 1 in the middle and repeats `close`: depth 2 with brackets gives [[1]].
  auto nest = [](std::size_t depth, const std::string& open, const std::string& close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  // The object opened here is a level of its own, so kMaxJsonDepth - 1 arrays inside it reach the
  // limit and kMaxJsonDepth go one beyond. Prelogin ignores the unknown member "extra", which
  // leaves the depth to decide the answer.
  const std::string prelogin = R"({"email":"ann@example.org","extra":)";
  // Hides the outer Case within this test, because these requests also differ in the status they
  // expect.
  struct Case {
    const char* what;
    std::string method, path, body;
    int status;
  };
  // In the case with brackets inside a text, the escaped quote must not be taken for the end of
  // the text, or the brackets after it would count as nesting. The unclosed cases fill a whole
  // body of the permitted size with brackets, so the depth check and not the size limit has to
  // stop them.
  const Case cases[] = {
      {"at the limit", "POST", "/api/desktop/prelogin",
       prelogin + nest(kMaxJsonDepth - 1, "[", "]") + "}", 200},
      {"one level beyond", "POST", "/api/desktop/prelogin",
       prelogin + nest(kMaxJsonDepth, "[", "]") + "}", 400},
      {"objects beyond", "POST", "/api/desktop/prelogin",
       prelogin + nest(kMaxJsonDepth, R"({"a":)", "}") + "}", 400},
      {"brackets inside texts do not count", "POST", "/api/desktop/prelogin",
       R"({"email":")" + std::string(200, '[') + R"(\"[{"})", 200},
      {"unclosed, a sign-in's worth", "POST", "/api/desktop/login", std::string(kSmallBody, '['),
       400},
      {"unclosed, the most an item save takes", "PUT", "/api/vault/items/" + kId,
       std::string(kTwoBlobBody, '['), 400},
  };
  for (const Case& c : cases) {
    auto a = s.raw(c.method, c.path, c.body, t);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
    if (c.status == 400) {
      // The refusal names the body as a whole and no single member. The default passed to value()
      // turns a missing field into a failed check instead of an exception.
      EXPECT_EQ(a.body.at("error").value("field", ""), "body") << c.what;
    }
  }
}

}  // namespace
}  // namespace nuvrel::server::testing
