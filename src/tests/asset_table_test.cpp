/*
 * Follows a page file from compression to serving: script hashing, the content security policy,
 * path lookup, decompression and content types. Most tests use a small table compressed on the
 * spot, so lookup and serving are seen apart from the real front end. The last test reads the
 * table built into the program and checks its file list, its page's policy and that no unexpected
 * data is inlined.
 */
#include "page/asset_table.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "page/content_policy.h"
#include "tools/asset_table_writer.h"

namespace nuvrel {
namespace {

using tools::brotliCompress;
using tools::inlineScriptHashes;

// The policy is compared as a whole, so a change to one directive fails here. A hash is added in
// quotes at the end of script-src; without hashes that directive ends after 'wasm-unsafe-eval'.
TEST(ContentPolicy, ExactTextWithThePageHash) {
  const std::array<std::string_view, 1> hashes{"sha256-abc="};
  EXPECT_EQ(contentSecurityPolicy(hashes),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-abc='; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; "
            "connect-src 'none'; object-src 'none'; base-uri 'none'; "
            "form-action 'none'; frame-ancestors 'none'; frame-src 'none'; child-src 'none'; "
            "worker-src 'none'");
  EXPECT_EQ(contentSecurityPolicy({}),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; "
            "connect-src 'none'; object-src 'none'; base-uri 'none'; "
            "form-action 'none'; frame-ancestors 'none'; frame-src 'none'; child-src 'none'; "
            "worker-src 'none'");
}

// Hashes checked against `openssl dgst -sha256 -binary | base64`.
TEST(InlineScriptHashes, HashesOnlyInlineScriptsInOrder) {
  // Three script elements give two hashes: the upper-case tag is recognised, the one with a src is
  // skipped, and the empty inline one still gets its hash.
  EXPECT_EQ(inlineScriptHashes("<html><SCRIPT>alert(1)</SCRIPT><script type=\"module\" "
                               "src=\"/app.js\"></script><script></script></html>"),
            (std::vector<std::string>{"sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI=",
                                      "sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="}));
  EXPECT_TRUE(inlineScriptHashes("<p>no scripts</p>").empty());
}

// Four small files with their compressed bodies and table entries, built anew for each test.
class FixtureTable : public ::testing::Test {
 protected:
  FixtureTable() {
    for (const auto& [path, body] : files_) {
      compressed_.push_back(brotliCompress(body));
    }
    // A second loop, because compressed_ must have stopped growing: a push_back may move the
    // earlier strings, and an entry that refers to one of them would be left dangling.
    for (size_t i = 0; i < files_.size(); ++i) {
      entries_.push_back({files_[i].first, compressed_[i], hashes_});
    }
  }

  const std::vector<std::pair<std::string, std::string>> files_{
      {"/index.html", "<p>home</p>"},
      {"/app.js", "console.log(1)"},
      {"/about.html", "<p>about</p>"},
      {"/docs/index.html", "<p>docs</p>"},
  };
  const std::array<std::string_view, 1> hashes_{"sha256-x"};
  std::vector<std::string> compressed_;
  std::vector<AssetEntry> entries_;
};

TEST_F(FixtureTable, LookupRules) {
  const AssetTable table(entries_);
  // An empty expectation means that no entry is found. "/about" gets ".html" added and "/docs"
  // gets "/index.html", but "/app" does not lead to "/app.js". A path with ".." is not resolved,
  // although it would point at a file in the table.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/app.js", "/app.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/index", "/index.html"},
      {"/missing", ""},
      {"/app", ""},
      {"/fonts/../app.js", ""},
  };
  for (const auto& [path, expected] : cases) {
    const AssetEntry* entry = table.find(path);
    EXPECT_EQ(entry != nullptr ? std::string(entry->path) : "", expected) << "path " << path;
  }
}

TEST_F(FixtureTable, ServesBodyTypeAndPolicyOnlyOnHtml) {
  const AssetTable table(entries_);
  Result<ServedAsset> page = table.serve("/about");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->body, "<p>about</p>");
  EXPECT_EQ(page->contentType, "text/html");
  ASSERT_TRUE(page->contentSecurityPolicy.has_value());
  EXPECT_NE(page->contentSecurityPolicy->find("'sha256-x'"), std::string::npos);

  Result<ServedAsset> script = table.serve("/app.js");
  // The script's entry carries the same hash list as the page's, so the missing policy is due to
  // the content type and not to missing hashes.
  ASSERT_TRUE(script.ok());
  EXPECT_EQ(script->contentType, "text/javascript");
  EXPECT_FALSE(script->contentSecurityPolicy.has_value());

  Result<ServedAsset> missing = table.serve("/nope.png");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "not found");
}

// The path is found and only the data behind it is bad, so the error must differ from "not found".
TEST(AssetTable, CorruptDataIsAnErrorNotACrash) {
  const std::array<AssetEntry, 1> entries{{{"/index.html", "not brotli at all", {}}}};
  Result<ServedAsset> served = AssetTable(entries).serve("/");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error().message, "corrupt asset");
  EXPECT_FALSE(brotliDecompress("").ok());
}

TEST(AssetTable, BrotliRoundTrip) {
  std::string data;
  // 251 is prime and does not divide 7919, so the bytes run through all values from 0 to 250 and
  // then repeat: 0, 138, 25 and so on. Such data shrinks strongly, so decompression has to produce
  // far more bytes than it is given.
  for (size_t i = 0; i < 300000; ++i) data += static_cast<char>((i * 7919) % 251);
  for (const std::string& sample : {std::string(), std::string("x"), data}) {
    Result<std::string> back = brotliDecompress(brotliCompress(sample));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, sample);
  }
}

// A path without an extension falls back to application/octet-stream.
TEST(ContentTypes, ByExtension) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/index.html", "text/html"},
      {"/app.js", "text/javascript"},
      {"/app.css", "text/css"},
      {"/logo.svg", "image/svg+xml"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/blob", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(contentTypeFor(path), type) << path;
}

// The table compiled into the program: exactly the shipped files, the page hash matching it.
TEST(EmbeddedAssets, HoldsTheBuiltFrontEnd) {
  const AssetTable table = embeddedAssets();
  std::set<std::string> paths;
  for (const AssetEntry& entry : table.entries()) paths.emplace(entry.path);
  // 4 named files, 3 x 4 Arabic font files and 2 x 2 monospace ones make the 20 counted below.
  std::set<std::string> expected{"/index.html", "/app.js", "/app.css", "/logo.svg"};
  for (std::string range : {"arabic", "latin", "latin-ext"}) {
    for (std::string weight : {"400", "500", "600", "700"}) {
      expected.insert("/fonts/ibm-plex-sans-arabic-" + range + "-" + weight + "-normal.woff2");
    }
  }
  for (std::string range : {"latin", "latin-ext"}) {
    for (std::string weight : {"400", "500"}) {
      expected.insert("/fonts/jetbrains-mono-" + range + "-" + weight + "-normal.woff2");
    }
  }
  // Comparing whole sets catches a stray file as well as a missing one.
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(paths.size(), 20u);

  Result<ServedAsset> page = table.serve("/");
  ASSERT_TRUE(page.ok());
  EXPECT_NE(page->body.find("<html lang=\"ar\" dir=\"rtl\">"), std::string::npos);
  EXPECT_NE(page->body.find("<title>Nuvrel</title>"), std::string::npos);
  // The hash is computed again from the page as served. If the policy held another one, the
  // browser would refuse to run the inline script.
  const std::vector<std::string> hashes = inlineScriptHashes(page->body);
  ASSERT_EQ(hashes.size(), 1u);
  const std::array<std::string_view, 1> expectedHashes{hashes[0]};
  EXPECT_EQ(page->contentSecurityPolicy, contentSecurityPolicy(expectedHashes));
  for (const AssetEntry& entry : table.entries()) {
    Result<std::string> body = brotliDecompress(entry.brotliData);
    ASSERT_TRUE(body.ok()) << entry.path;
    // The Argon2 fallback travels as base64 that the page decodes itself; nothing else may be
    // inlined.
    std::string text = *body;
    for (std::size_t at = text.find("data:application/wasm;base64,"); at != std::string::npos;
         at = text.find("data:application/wasm;base64,")) {
      // Removing the 5 characters of "data:" leaves "application/wasm;base64,", which the scan
      // below no longer matches. The text gets shorter with each pass, so searching from the start
      // again comes to an end.
      text.erase(at, 5);
    }
    for (std::string_view inlined :
         {"url(data:", "data:application/", "data:font/", "data:image/"}) {
      EXPECT_EQ(text.find(inlined), std::string::npos) << entry.path << " inlines " << inlined;
    }
  }
}

}  // namespace
}  // namespace nuvrel
