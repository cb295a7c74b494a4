// Units under the service: one-time codes, encodings, id and origin checks, options, migrations.
#include "crypto.h"
#include "db.h"
#include "http_server.h"
#include "options.h"
#include "schema.h"
#include "totp.h"
#include "validate.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace nuvrel::server {
namespace {

TEST(Totp, Rfc6238Sha1Vectors) {
  // RFC 6238 appendix B, SHA-1 rows; the seed is the ASCII text "12345678901234567890".
  const std::string seed = "12345678901234567890";
  Bytes secret(seed.begin(), seed.end());
  const std::pair<std::uint64_t, const char*> rows[] = {
      {59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
      {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000ULL, "65353130"}};
  for (const auto& [time, code] : rows) EXPECT_EQ(hotp(secret, time / 30, 8), code) << time;
}

TEST(Totp, MatchAllowsOneStepOfDriftAndNoReplay) {
  Bytes secret(20, 7);
  std::int64_t now = 1'700'000'000;
  std::int64_t step = now / 30;
  for (std::int64_t d : {-1, 0, 1}) {
    EXPECT_EQ(totp_match(secret, hotp(secret, step + d), now, 0), step + d);
  }
  EXPECT_FALSE(totp_match(secret, hotp(secret, step + 2), now, 0));
  EXPECT_FALSE(totp_match(secret, hotp(secret, step), now, step)) << "used step";
  EXPECT_FALSE(totp_match(secret, "12345", now, 0));
}

TEST(Encoding, Base32Rfc4648) {
  const std::pair<const char*, const char*> rows[] = {
      {"", ""}, {"f", "MY"}, {"fo", "MZXQ"}, {"foo", "MZXW6"}, {"foobar", "MZXW6YTBOI"}};
  for (const auto& [plain, encoded] : rows) {
    Bytes b(plain, plain + std::strlen(plain));
    EXPECT_EQ(base32_encode(b), encoded);
    EXPECT_EQ(base32_decode(encoded), b);
  }
  EXPECT_FALSE(base32_decode("mzxw6"));
}

TEST(Encoding, Base64IsStrictAndCanonical) {
  ASSERT_TRUE(crypto_init());
  EXPECT_EQ(base64_decode("QQ=="), Bytes{'A'});
  EXPECT_EQ(base64_decode(""), Bytes{});
  for (const char* bad : {"QR==", "QQ", "QQ=", "Q===", "QQ==QQ==", "QQ\n==", "-_8="}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
}

TEST(Validate, Uuids) {
  for (const char* good :
       {"0b0f7c3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f", "0B0F7C3E-4A5B-1C6D-BE9F-0A1B2C3D4E5F",
        "00000000-0000-0000-0000-000000000000", "ffffffff-ffff-ffff-ffff-ffffffffffff"}) {
    EXPECT_TRUE(is_uuid(good)) << good;
  }
  for (const char* bad : {"0b0f7c3e-4a5b-9c6d-8e9f-0a1b2c3d4e5f",  // version 9
                          "0b0f7c3e-4a5b-4c6d-7e9f-0a1b2c3d4e5f",  // variant
                          "0b0f7c3e4a5b4c6d8e9f0a1b2c3d4e5f", "0b0f7c3e-4a5b-4c6d-8e9f-0a1b2c3d4e5",
                          "0b0f7c3e-4a5b-4c6d-8e9f-0a1b2c3d4e5g"}) {
    EXPECT_FALSE(is_uuid(bad)) << bad;
  }
}

TEST(Validate, CodePointsCountCharactersNotBytes) {
  EXPECT_EQ(code_points("abc"), 3u);
  EXPECT_EQ(code_points("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"), 4u);  // Arabic "salam"
  EXPECT_EQ(code_points("\xf0\x9f\x94\x91"), 1u);                  // one emoji, 4 bytes
}

TEST(Http, OnlyLoopbackPageOriginsGetCors) {
  for (const char* good : {"http://localhost:5173", "http://127.0.0.1", "https://127.0.0.1:8443",
                           "http://[::1]:3000"}) {
    EXPECT_TRUE(is_loopback_origin(good)) << good;
  }
  for (const char* bad : {"", "null", "http://localhost.evil.example", "http://192.168.1.2:5173",
                          "http://127.0.0.1.evil.example", "file://", "http://localhost:5173/"}) {
    EXPECT_FALSE(is_loopback_origin(bad)) << bad;
  }
}

TEST(Options, ParsesAndExplainsMistakes) {
  auto serve = std::get<ServeOptions>(parse_options(
      {"--db", "x.db", "--listen", "127.0.0.1:0", "--outbox", "mail", "--release-dir", "rel"}));
  EXPECT_EQ(serve.port, 0);
  EXPECT_EQ(serve.outbox_dir, "mail");
  auto v6 = std::get<ServeOptions>(parse_options({"--db", "x", "--listen", "[::1]:9000"}));
  EXPECT_EQ(v6.host, "::1");
  EXPECT_EQ(std::get<ServeOptions>(parse_options({"--db", "x"})).port, 47613);
  auto remote = parse_options({"--db", "x", "--listen", "0.0.0.0:80", "--allow-remote"});
  EXPECT_TRUE(std::holds_alternative<ServeOptions>(remote));
  auto admin = std::get<AdminOptions>(parse_options({"admin", "--db", "x", "suspend", "-"}));
  EXPECT_EQ(admin.command, "suspend");

  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--db"},
      {"--db", "x", "--listen", "0.0.0.0:47613"},
      {"--db", "x", "--listen", "127.0.0.1:70000"},
      {"--db", "x", "--listen", "127.0.0.1"},
      {"--db", "x", "--port", "1"},
      {"--db", "x", "--public-origin", "ftp://x"},
      {"admin", "--db", "x", "suspend"},
      {"admin", "suspend", "{}"},
  };
  for (const auto& args : bad) {
    auto parsed = parse_options(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << ::testing::PrintToString(args);
    EXPECT_FALSE(std::get<std::string>(parsed).empty());
  }
}

TEST(Schema, MigrationsApplyOnceAndKeepData) {
  ASSERT_TRUE(crypto_init());
  auto path = std::filesystem::temp_directory_path() / ("nuvrel-schema-" + uuid_v4() + ".db");
  {
    auto db = Db::open(path.string());
    ASSERT_TRUE(db);
    ASSERT_TRUE(migrate(**db));
    ASSERT_TRUE((*db)->exec("INSERT INTO meta (key, value) VALUES ('probe', 'kept')"));
  }
  {
    auto db = Db::open(path.string());
    ASSERT_TRUE(db);
    ASSERT_TRUE(migrate(**db));
    auto row = (*db)->one("SELECT value FROM meta WHERE key = 'probe'");
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((*row)->text(0), "kept");
    auto wal = (*db)->one("PRAGMA journal_mode");
    EXPECT_EQ((*wal)->text(0), "wal");
  }
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + "-wal");
  std::filesystem::remove(path.string() + "-shm");
}

}  // namespace
}  // namespace nuvrel::server
