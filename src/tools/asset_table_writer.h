#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::tools {

struct SourceFile {
  std::string path;  // as served: begins with "/"
  std::string content;
};

std::string brotliCompress(std::string_view data);

// "sha256-<base64>" of each inline <script> of an HTML page, in document order.
std::vector<std::string> inlineScriptHashes(std::string_view html);

// C++ source defining nuvrel::embeddedAssets() over the given files, compressed.
std::string assetTableSource(const std::vector<SourceFile>& files);

}  // namespace nuvrel::tools
