/*
 * Runs manifest texts through the parser and compares the outcome with tables of expected results.
 * A text first goes through parseManifest; where it parses, chooseEntry picks the download for a
 * named platform from the result. In the tables a null pointer stands for the outcome without a
 * text to compare: acceptance in the first, no usable entry in the second. The nesting test builds
 * its texts at run time around kMaxJsonDepth, and the time test calls isRfc3339 directly.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

TEST(Manifest, ShapeRules) {
  struct Row {
    const char* body;
    const char* error;  // nullptr: accepted
  };
  const Row rows[] = {
      {R"({"version":"0.10.8","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})", nullptr},
      {R"({"version":"0.10.8","url":"u","signature":"s","notes":"n","pub_date":"2026-12-01T10:00:00Z"})",
       nullptr},
      {R"({"version":"0.10.8","notes":null,"pub_date":"2026-12-01T10:00:00.25+02:00"})", nullptr},
      {R"([])", "invalid update manifest: not a JSON object"},
      {R"({"version":"0.10.8")", "invalid update manifest: not a JSON object"},
      {R"({"notes":"n"})", "invalid update manifest: no version"},
      {R"({"version":"v0.10.8"})", "invalid update manifest: invalid version \"v0.10.8\""},
      {R"({"version":"0.10.8","notes":5})", "invalid update manifest: notes is not a text"},
      {R"({"version":"0.10.8","pub_date":"2026-02-30T10:00:00Z"})",
       "invalid update manifest: pub_date is not an RFC 3339 time"},
      {R"({"version":"0.10.8","pub_date":"yesterday"})",
       "invalid update manifest: pub_date is not an RFC 3339 time"},
      {R"({"version":"0.10.8","platforms":[]})",
       "invalid update manifest: platforms is not an object"},
      {R"({"version":"0.10.8","platforms":{"linux-x86_64":{"url":"u"}}})",
       "invalid update manifest: the entry of linux-x86_64 needs url and signature"},
  };
  for (const Row& row : rows) {
    Result<ReleaseManifest> parsed = parseManifest(row.body);
    // The error text may be read just when parsing failed, so the two outcomes take separate
    // branches, and the refusal branch asserts failure before it compares the message.
    if (row.error == nullptr) {
      EXPECT_TRUE(parsed.ok()) << row.body << ": " << (parsed ? "" : parsed.error().message);
    } else {
      ASSERT_FALSE(parsed.ok()) << row.body;
      EXPECT_EQ(parsed.error().message, row.error) << row.body;
    }
  }
}

TEST(Manifest, ChoosesThisPlatformThenTheTopLevelEntry) {
  struct Row {
    const char* body;
    const char* url;  // nullptr: no entry
  };
  const Row rows[] = {
      {R"({"version":"1.0.0","url":"top","signature":"s","platforms":{"linux-x86_64":{"url":"linux","signature":"s"}}})",
       "linux"},
      {R"({"version":"1.0.0","url":"top","signature":"s","platforms":{"windows-x86_64":{"url":"win","signature":"s"}}})",
       "top"},
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"win","signature":"s"}}})",
       nullptr},
      {R"({"version":"1.0.0","url":"top"})", nullptr},
  };
  // With linux-x86_64 asked for, the first row has both entries and the platform's own wins. The
  // second lists another platform, so the top-level entry serves. The third has no top level to
  // fall back on, and the fourth has a top-level url without a signature, which parses but gives
  // no entry.
  for (const Row& row : rows) {
    Result<ReleaseManifest> manifest = parseManifest(row.body);
    ASSERT_TRUE(manifest.ok()) << row.body;
    Result<ReleaseEntry> entry = chooseEntry(*manifest, "linux-x86_64");
    if (row.url == nullptr) {
      EXPECT_FALSE(entry.ok()) << row.body;
    } else {
      ASSERT_TRUE(entry.ok()) << row.body;
      EXPECT_EQ(entry->url, row.url);
    }
  }
}

TEST(Manifest, RefusesDeepNestingBeforeParsing) {
  // A hostile endpoint's 200,000-deep document, wherever the nesting sits, is an error and not a
  // crash; a document at the bridge's own limit still parses.
  const auto nested = [](size_t depth) {
    // nested(2) gives "[[]]", so the argument is the number of levels the arrays add.
    return std::string(depth, '[') + std::string(depth, ']');
  };
  const std::string entry = R"("linux-x86_64":{"url":"u","signature":"s","extra":)";
  struct Row {
    std::string body;
    bool accepted;
  };
  // Three objects surround the value of "extra": the document, platforms and the platform's entry.
  // With kMaxJsonDepth - 3 arrays inside, the total is exactly the limit; with kMaxJsonDepth - 2
  // it is one level over.
  const Row rows[] = {
      {nested(200000), false},
      {R"({"version":"1.0.0","extra":)" + nested(200000) + "}", false},
      {R"({"version":"1.0.0","platforms":{)" + entry + nested(200000) + "}}}", false},
      {R"({"version":"1.0.0","platforms":{)" + entry + nested(kMaxJsonDepth - 3) + "}}}", true},
      {R"({"version":"1.0.0","platforms":{)" + entry + nested(kMaxJsonDepth - 2) + "}}}", false},
  };
  for (const Row& row : rows) {
    Result<ReleaseManifest> parsed = parseManifest(row.body);
    // The longest bodies exceed 400,000 characters, so a failure prints just their first 80.
    EXPECT_EQ(parsed.ok(), row.accepted) << row.body.substr(0, 80);
    if (!row.accepted && !parsed.ok()) {
      EXPECT_EQ(parsed.error().message, "invalid update manifest: nested deeper than " +
                                            std::to_string(kMaxJsonDepth) + " levels");
    }
  }
  // Index 3 is the accepted row; moving rows in the table means changing it here.
  Result<ReleaseManifest> atLimit = parseManifest(rows[3].body);
  ASSERT_TRUE(atLimit.ok());
  EXPECT_EQ(chooseEntry(*atLimit, "linux-x86_64")->signature, "s");
}

TEST(Manifest, Rfc3339Times) {
  // These cover a leap day in a leap year, lower-case t and z, a leap second, a negative offset
  // with minutes, and nine fraction digits.
  for (const char* good : {"2024-02-29T00:00:00Z", "2026-12-31t23:59:60z",
                           "2026-01-01T00:00:00-11:30", "2026-01-01T00:00:00.123456789Z"}) {
    EXPECT_TRUE(isRfc3339(good)) << good;
  }
  // In order: no leap day in 2023, month 13, a space instead of T, hour 24, no offset, a point
  // without digits, an offset without its colon, and a date alone.
  for (const char* bad : {"2023-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-01-01 00:00:00Z",
                          "2026-01-01T24:00:00Z", "2026-01-01T00:00:00", "2026-01-01T00:00:00.Z",
                          "2026-01-01T00:00:00+0100", "2026-01-01"}) {
    EXPECT_FALSE(isRfc3339(bad)) << bad;
  }
}

}  // namespace
}  // namespace nuvrel
