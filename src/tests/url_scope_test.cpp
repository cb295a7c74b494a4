#include "http/url_scope.h"

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

struct ScopeCase {
  const char* url;
  const char* sent;  // nullptr: refused
};

void checkTable(const char* origin, std::initializer_list<ScopeCase> rows) {
  Result<ParsedUrl> parsed = parseOrigin(origin);
  ASSERT_TRUE(parsed.ok()) << origin;
  for (const ScopeCase& row : rows) {
    Result<std::string> sent = urlInScope(row.url, *parsed);
    if (row.sent == nullptr) {
      EXPECT_FALSE(sent.ok()) << row.url << " was sent as " << (sent ? *sent : "");
    } else {
      ASSERT_TRUE(sent.ok()) << row.url << ": " << sent.error().message;
      EXPECT_EQ(*sent, row.sent) << row.url;
    }
  }
}

TEST(UrlScope, LoopbackOriginWithPort) {
  checkTable("http://127.0.0.1:47613",
             {
                 {"http://127.0.0.1:47613/", "http://127.0.0.1:47613/"},
                 {"http://127.0.0.1:47613/api/desktop/auth/login",
                  "http://127.0.0.1:47613/api/desktop/auth/login"},
                 {"HTTP://127.0.0.1:47613/a?b=c&d=%2F", "http://127.0.0.1:47613/a?b=c&d=%2F"},
                 {"http://127.0.0.1:47613/items/a%20b", "http://127.0.0.1:47613/items/a%20b"},
                 {"http://127.0.0.1:47613/x/", "http://127.0.0.1:47613/x/"},
                 // Not under origin + "/".
                 {"http://127.0.0.1:47613", nullptr},
                 {"http://127.0.0.1:47613?x", nullptr},
                 // Another scheme, port or host.
                 {"https://127.0.0.1:47613/", nullptr},
                 {"ws://127.0.0.1:47613/", nullptr},
                 {"file:///etc/passwd", nullptr},
                 {"http://127.0.0.1:47614/", nullptr},
                 {"http://127.0.0.1/", nullptr},
                 {"http://127.0.0.1:047613/", nullptr},
                 {"http://127.0.0.1:/", nullptr},
                 {"http://localhost:47613/", nullptr},
                 {"http://127.1:47613/", nullptr},
                 {"http://2130706433:47613/", nullptr},
                 {"http://127.0.0.1.:47613/", nullptr},
                 // User info ahead of the host, in every spelling.
                 {"http://127.0.0.1:47613@evil.example/", nullptr},
                 {"http://user:pass@127.0.0.1:47613/", nullptr},
                 {"http://evil.example\\@127.0.0.1:47613/", nullptr},
                 {"http://127.0.0.1:47613%40evil.example/", nullptr},
                 // A host that only starts like ours.
                 {"http://127.0.0.1:47613.evil.example/", nullptr},
                 {"http://127.0.0.1:4761/", nullptr},
                 // Paths that leave or hide their place.
                 {"http://127.0.0.1:47613/../etc", nullptr},
                 {"http://127.0.0.1:47613/a/./b", nullptr},
                 {"http://127.0.0.1:47613/a/..", nullptr},
                 {"http://127.0.0.1:47613/a%2Fb", nullptr},
                 {"http://127.0.0.1:47613/a%2fb", nullptr},
                 {"http://127.0.0.1:47613/a%5Cb", nullptr},
                 {"http://127.0.0.1:47613/%2e%2e/x", nullptr},
                 {"http://127.0.0.1:47613/a\\..\\b", nullptr},
                 {"http://127.0.0.1:47613/a%00b", nullptr},
                 {"http://127.0.0.1:47613/a%zzb", nullptr},
                 {"http://127.0.0.1:47613/a%2", nullptr},
                 {"http://127.0.0.1:47613/a b", nullptr},
                 {"http://127.0.0.1:47613/a\tb", nullptr},
                 {"http://127.0.0.1:47613/a#frag", nullptr},
                 {" http://127.0.0.1:47613/", nullptr},
                 {"http://127.0.0.1:47613/\xC3\xA9", nullptr},
                 {"//127.0.0.1:47613/", nullptr},
                 {"/api/x", nullptr},
                 {"", nullptr},
             });
}

TEST(UrlScope, HttpsOriginWithItsDefaultPort) {
  checkTable("https://Vault.Example.com",
             {
                 {"https://vault.example.com/settings", "https://vault.example.com/settings"},
                 {"https://VAULT.example.com:443/a", "https://vault.example.com/a"},
                 {"http://vault.example.com/a", nullptr},
                 {"https://vault.example.com:8443/a", nullptr},
                 {"https://vault.example.com.evil.example/a", nullptr},
                 {"https://evil.example/vault.example.com/", nullptr},
                 {"https://xvault.example.com/a", nullptr},
             });
}

TEST(UrlScope, IpV6LoopbackOrigin) {
  checkTable("http://[::1]:8080", {
                                      {"http://[::1]:8080/a", "http://[::1]:8080/a"},
                                      {"http://[::1]/a", nullptr},
                                      {"http://[::2]:8080/a", nullptr},
                                      {"http://[::1:8080/a", nullptr},
                                  });
}

// Where GLib's split alone would take what the scope refuses: it escapes a space or a non-ASCII
// byte, reads leading zeros and an empty port, decodes an escaped host, and keeps a zone.
TEST(UrlScope, WhatTheSplitWouldAcceptIsStillRefused) {
  checkTable("http://[::1]:8080", {
                                      {"http://[::1]:08080/a", nullptr},
                                      {"http://[::1]:/a", nullptr},
                                      {"http://[::1]:0/a", nullptr},
                                      {"http://[::1]:99999/a", nullptr},
                                      {"http://[fe80::1%25eth0]:8080/a", nullptr},
                                      {"http://[::1]:8080/a|b", nullptr},
                                      {"http://[::1]:8080/a?b c", nullptr},
                                      {"http://[::1]:8080/a?b=%zz", nullptr},
                                      {"http://[::1]:8080/a?b=%0A", nullptr},
                                      {"http://[::1]:8080/a?b=%2F", "http://[::1]:8080/a?b=%2F"},
                                      {"http://[::1]:8080/a?", "http://[::1]:8080/a?"},
                                  });
  checkTable("http://localhost:47613", {
                                           {"http://LOCALHOST:47613/a", "http://localhost:47613/a"},
                                           {"http://l%6Fcalhost:47613/a", nullptr},
                                           {"http://localhost:47613/\xC3\xA9", nullptr},
                                       });
}

TEST(UrlScope, OriginsHaveNoPath) {
  EXPECT_FALSE(parseOrigin("https://vault.example.com/").ok());
  EXPECT_FALSE(parseOrigin("https://vault.example.com/api").ok());
  EXPECT_FALSE(parseOrigin("ftp://vault.example.com").ok());
}

TEST(Loopback, OnlyLoopbackHosts) {
  for (const char* host : {"127.0.0.1", "127.8.9.10", "localhost", "[::1]"}) {
    EXPECT_TRUE(isLoopbackHost(host)) << host;
  }
  for (const char* host : {"127.0.0.1.evil.example", "128.0.0.1", "127.0.0", "127..0.1",
                           "localhost.evil.example", "[::2]", "10.0.0.1"}) {
    EXPECT_FALSE(isLoopbackHost(host)) << host;
  }
}

}  // namespace
}  // namespace nuvrel
