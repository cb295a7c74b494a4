// Build step: writes the host's command specs and the page's command table from commands.json.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/command_table_writer.h"

namespace fs = std::filesystem;

namespace {

// Leaves an unchanged file alone, so that nothing built from it is built again.
void writeIfChanged(const fs::path& path, const std::string& content) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream current;
  current << in.rdbuf();
  if (in && current.str() == content) return;
  const fs::path partial = path.string() + ".part";
  std::ofstream(partial, std::ios::binary) << content;
  fs::rename(partial, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: command_table_gen commands.json HOST_HEADER.h PAGE_MODULE.ts\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1]);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const nuvrel::tools::CommandTables tables =
        nuvrel::tools::commandTables(nlohmann::json::parse(in));
    // Written each time the rule runs (the table or the generator changed), so that make sees it
    // new; the page's module is in the source tree and is left alone when it has not changed.
    std::ofstream(argv[2], std::ios::binary) << tables.hostHeader;
    writeIfChanged(argv[3], tables.pageModule);
  } catch (const std::exception& error) {
    std::cerr << "command_table_gen: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
