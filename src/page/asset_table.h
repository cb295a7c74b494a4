#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nuvrel {

// One file of the built front end, compressed with Brotli and compiled into the executable.
struct AssetEntry {
  std::string_view path;
  std::string_view brotliData;
  // Hashes of the page's inline scripts; empty for anything but HTML.
  std::span<const std::string_view> scriptHashes;
};

// What the web view gets back for one request.
struct ServedAsset {
  std::string body;
  std::string contentType;
  // Only for HTML pages.
  std::optional<std::string> contentSecurityPolicy;
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

  // "/" is "/index.html"; an unknown path is tried again with ".html", then "/index.html".
  const AssetEntry* find(std::string_view path) const;

  // A path that is not in the table is an error ("not found"), as is data that fails to inflate.
  Result<ServedAsset> serve(std::string_view path) const;

  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  const AssetEntry* findExact(std::string_view path) const;

  std::span<const AssetEntry> entries_;
};

std::string_view contentTypeFor(std::string_view path);

Result<std::string> brotliDecompress(std::string_view compressed);

// The table compiled into this executable.
AssetTable embeddedAssets();

}  // namespace nuvrel
