// Units under the service: one-time codes, encodings, id and origin checks, options, migrations,
// the item-version rule, query plans.
#include "crypto.h"
#include "db.h"
#include "http_server.h"
#include "item_version.h"
#include "options.h"
#include "schema.h"
#include "service.h"
#include "temp_folder.h"
#include "tombstones.h"
#include "totp.h"
#include "validate.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace nuvrel::server {
namespace {

TEST(Totp, Rfc6238Sha1Vectors) {
  // RFC 6238 appendix B, SHA-1 rows; the seed is the ASCII text "12345678901234567890".
  const std::string seed = "12345678901234567890";
  // hotp gets each row's time divided by 30, the number of whole 30-second steps: 59 gives counter
  // 1 and the code 94287082. Codes compare as text, so the leading zero of 07081804 must survive.
  Bytes secret(seed.begin(), seed.end());
  const std::pair<std::uint64_t, const char*> rows[] = {
      {59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
      {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000ULL, "65353130"}};
  for (const auto& [time, code] : rows) EXPECT_EQ(hotp(secret, time / 30, 8), code) << time;
}

TEST(Totp, MatchAllowsOneStepOfDriftAndNoReplay) {
  Bytes secret(20, 7);
  // This time falls 20 seconds into step 56666666, since 56666666 * 30 is 1699999980.
  std::int64_t now = 1'700'000'000;
  std::int64_t step = now / 30;
  for (std::int64_t d : {-1, 0, 1}) {
    // A match answers the step the code belongs to, not the current one, so a caller can hand it
    // back as the last used step. The final 0 here stands for no step used yet.
    EXPECT_EQ(totp_match(secret, hotp(secret, step + d), now, 0), step + d);
  }
  EXPECT_FALSE(totp_match(secret, hotp(secret, step + 2), now, 0));
  // The code is inside the window, but its step is not later than the last used one, so it is
  // refused.
  EXPECT_FALSE(totp_match(secret, hotp(secret, step), now, step)) << "used step";
  EXPECT_FALSE(totp_match(secret, "12345", now, 0));
}

TEST(Encoding, Base32Rfc4648) {
  // Encoded text carries no padding. "f" is 01100110, which splits into 01100 (M) and 110 filled
  // up to 11000 (Y).
  const std::pair<const char*, const char*> rows[] = {
      {"", ""}, {"f", "MY"}, {"fo", "MZXQ"}, {"foo", "MZXW6"}, {"foobar", "MZXW6YTBOI"}};
  for (const auto& [plain, encoded] : rows) {
    Bytes b(plain, plain + std::strlen(plain));
    EXPECT_EQ(base32_encode(b), encoded);
    EXPECT_EQ(base32_decode(encoded), b);
  }
  // Lower case is refused, not folded to upper case.
  EXPECT_FALSE(base32_decode("mzxw6"));
}

TEST(Encoding, Base64IsStrictAndCanonical) {
  ASSERT_TRUE(crypto_init());
  EXPECT_EQ(base64_decode("QQ=="), Bytes{'A'});
  // Empty text is a valid encoding of no bytes, so it must answer an empty value and not a
  // failure.
  EXPECT_EQ(base64_decode(""), Bytes{});
  // "QR==" would give the same byte as "QQ==", but R leaves non-zero bits after the eighth, so
  // accepting it would give one value two spellings. The others lack padding, hold too few
  // characters for a byte, go on after the padding, contain a newline or use the URL-safe
  // alphabet.
  for (const char* bad : {"QR==", "QQ", "QQ=", "Q===", "QQ==QQ==", "QQ\n==", "-_8="}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
}

TEST(Validate, Uuids) {
  // Either letter case passes. The all-zero and all-f ids pass although their version digits, 0
  // and f, lie outside the ordinary versions.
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
  // Eight bytes make four characters here, because each of these letters takes two bytes in UTF-8.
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
  // Port 0 is accepted, since it asks the system to pick a free port.
  EXPECT_EQ(serve.port, 0);
  EXPECT_EQ(serve.outbox_dir, "mail");
  auto v6 = std::get<ServeOptions>(parse_options({"--db", "x", "--listen", "[::1]:9000"}));
  // The brackets only separate an IPv6 address from its port and are not kept in the host.
  EXPECT_EQ(v6.host, "::1");
  EXPECT_EQ(std::get<ServeOptions>(parse_options({"--db", "x"})).port, 47613);
  auto remote = parse_options({"--db", "x", "--listen", "0.0.0.0:80", "--allow-remote"});
  EXPECT_TRUE(std::holds_alternative<ServeOptions>(remote));
  // The default is 30 days: 30 * 86400 seconds.
  EXPECT_EQ(std::get<ServeOptions>(parse_options({"--db", "x"})).token_idle_seconds, 2592000);
  EXPECT_EQ(std::get<ServeOptions>(parse_options({"--db", "x", "--token-idle-seconds", "3"}))
                .token_idle_seconds,
            3);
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
      {"--db", "x", "--token-idle-seconds"},
      {"--db", "x", "--token-idle-seconds", "0"},
      {"--db", "x", "--token-idle-seconds", "2h"},
  };
  for (const auto& args : bad) {
    // A refusal comes back as a string in the variant, and that text must say something. The type
    // is asserted first because std::get would throw on another alternative.
    auto parsed = parse_options(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << ::testing::PrintToString(args);
    EXPECT_FALSE(std::get<std::string>(parsed).empty());
  }
}

TEST(Schema, MigrationsApplyOnceAndKeepData) {
  ASSERT_TRUE(crypto_init());
  const nuvrel::testing::TempFolder folder;
  const std::filesystem::path path = folder / "schema.db";
  {
    // The inner scope closes this connection, so the second half works on what reached the file
    // and not on state held in memory.
    auto db = Db::open(path.string());
    ASSERT_TRUE(db);
    ASSERT_TRUE(migrate(**db));
    ASSERT_TRUE((*db)->exec("INSERT INTO meta (key, value) VALUES ('probe', 'kept')"));
  }
  {
    auto db = Db::open(path.string());
    ASSERT_TRUE(db);
    // Migrating a database that is already current must succeed and change nothing; the probe row
    // would be lost if tables were made afresh.
    ASSERT_TRUE(migrate(**db));
    auto row = (*db)->one("SELECT value FROM meta WHERE key = 'probe'");
    // The outer check is for a failed query, the inner one for a query that found no row.
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((*row)->text(0), "kept");
    auto wal = (*db)->one("PRAGMA journal_mode");
    EXPECT_EQ((*wal)->text(0), "wal");
  }
}

TEST(ItemVersion, SavesAndDeletesFollowOneRule) {
  using Stored = std::optional<StoredVersion>;
  // The three states an id can be in: never stored, live at version 3, and deleted with a
  // tombstone at version 4.
  const Stored none, live3{StoredVersion{3, false}}, gone4{StoredVersion{4, true}};
  // The new version, or the refusal's code.
  struct Case {
    const char* what;
    Stored stored;
    // The version the client's change started from; 0 means it believes it is creating the item.
    std::int64_t base;
    const char* save;
    const char* del;
  };
  const Case cases[] = {
      {"new id", none, 0, "1", "not_found"},
      {"create over a live item", live3, 0, "version_conflict", "version_conflict"},
      {"edit of the current version", live3, 3, "4", "4"},
      {"edit of an older version", live3, 2, "version_conflict", "version_conflict"},
      {"edit of a version not yet made", live3, 9, "version_conflict", "version_conflict"},
      {"edit of an unknown id", none, 3, "not_found", "not_found"},
      {"re-create after a tombstone", gone4, 0, "5", "not_found"},
      {"edit of a deleted item", gone4, 4, "version_conflict", "not_found"},
  };
  auto outcome = [](const Result<std::int64_t>& r) {
    return r ? std::to_string(*r) : r.error().code;
  };
  for (const Case& c : cases) {
    // A save succeeds when base equals the live version, 3 giving 4, or when base is 0 and nothing
    // live is stored. Re-creating over the tombstone at 4 gives 5, so version numbers never go
    // back for an id. A delete needs a live item at exactly base and answers not_found for a
    // tombstone, whatever the base.
    EXPECT_EQ(outcome(version_after_save(c.stored, c.base)), c.save) << c.what;
    EXPECT_EQ(outcome(version_after_delete(c.stored, c.base)), c.del) << c.what;
  }
}

// The tombstone purge runs on every save; on the partial index it reads only tombstones.
TEST(Schema, TombstonePurgeUsesItsIndexAndCommitsAreDurable) {
  ASSERT_TRUE(crypto_init());
  const nuvrel::testing::TempFolder folder;
  const std::filesystem::path path = folder / "plan.db";
  {
    auto db = Db::open(path.string());
    ASSERT_TRUE(db);
    ASSERT_TRUE(migrate(**db));
    for (const char* sql : {kNewestExpiredTombstone, kDropTombstones}) {
      // EXPLAIN QUERY PLAN describes how SQLite would run the statement without running it, so the
      // empty tables and the bound values 1 and 1 do not matter.
      auto plan = (*db)->all(std::string("EXPLAIN QUERY PLAN ") + sql, {1, 1});
      ASSERT_TRUE(plan);
      std::string text;
      // Column 3 of a plan row holds its readable detail.
      for (const Row& step : *plan) text += step.text(3) + "\n";
      EXPECT_NE(text.find("USING INDEX items_tombstones"), std::string::npos) << sql << "\n"
                                                                              << text;
      // Checked separately because a plan can name an index and still scan all of it; a SEARCH
      // step goes straight to the matching range.
      EXPECT_EQ(text.find("SCAN"), std::string::npos) << sql << "\n" << text;
    }
    // FULL: a commit is on the disk before the client hears that its save succeeded.
    auto sync = (*db)->one("PRAGMA synchronous");
    ASSERT_TRUE(sync && *sync);
    // SQLite reports this setting as a number, where 2 is FULL. It belongs to the connection and
    // not to the file, so opening has to set it each time.
    EXPECT_EQ((*sync)->integer(0), 2);
  }
}

// Inside a transaction already open (the service's shared commit), a transaction is a savepoint:
// dropping it undoes its own writes and nothing before them.
TEST(Db, TransactionInsideAnOpenOneUndoesOnlyItsOwnWrites) {
  const nuvrel::testing::TempFolder folder;
  const std::filesystem::path path = folder / "nest.db";
  {
    auto db = Db::open(path.string());
    ASSERT_TRUE(db);
    Db& d = **db;
    ASSERT_TRUE(d.exec("CREATE TABLE t (x INTEGER)"));
    ASSERT_FALSE(d.in_transaction());
    auto outer = Transaction::begin(d);
    ASSERT_TRUE(outer);
    ASSERT_TRUE(d.exec("INSERT INTO t VALUES (1)"));
    {
      // Leaving this scope without a commit rolls back to the savepoint, taking out row 2 and
      // leaving row 1 pending.
      auto dropped = Transaction::begin(d);
      ASSERT_TRUE(dropped);
      ASSERT_TRUE(d.exec("INSERT INTO t VALUES (2)"));
    }
    {
      auto kept = Transaction::begin(d);
      ASSERT_TRUE(kept);
      ASSERT_TRUE(d.exec("INSERT INTO t VALUES (3)"));
      // An inner commit only folds row 3 into the outer transaction; it becomes permanent with the
      // outer commit.
      ASSERT_TRUE((*kept)->commit());
    }
    EXPECT_TRUE(d.in_transaction());
    ASSERT_TRUE((*outer)->commit());
    EXPECT_FALSE(d.in_transaction());
    {
      // No transaction is open by now, so this one is a real transaction, and dropping it rolls
      // back row 4 entirely.
      auto undone = Transaction::begin(d);
      ASSERT_TRUE(undone);
      ASSERT_TRUE(d.exec("INSERT INTO t VALUES (4)"));
    }
    auto rows = d.all("SELECT x FROM t ORDER BY x");
    ASSERT_TRUE(rows);
    std::vector<std::int64_t> xs;
    for (const Row& r : *rows) xs.push_back(r.integer(0));
    EXPECT_EQ(xs, (std::vector<std::int64_t>{1, 3}));
  }
}

}  // namespace
}  // namespace nuvrel::server
