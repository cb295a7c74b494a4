// Build step: turns the front-end build output folder into a compiled-in asset table.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/asset_table_writer.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: asset_table_gen DIST_DIR OUTPUT.cpp\n";
    return 2;
  }
  const fs::path dist = argv[1];
  std::vector<nuvrel::tools::SourceFile> files;
  try {
    for (const auto& item : fs::recursive_directory_iterator(dist)) {
      if (!item.is_regular_file()) continue;
      std::ifstream in(item.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      files.push_back({"/" + fs::relative(item.path(), dist).generic_string(), content.str()});
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    if (files.empty()) throw std::runtime_error("no files in " + dist.string());
    const std::string source = nuvrel::tools::assetTableSource(files);
    const fs::path output = argv[2];
    const fs::path partial = output.string() + ".part";
    std::ofstream(partial, std::ios::binary) << source;
    fs::rename(partial, output);
  } catch (const std::exception& error) {
    std::cerr << "asset_table_gen: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
