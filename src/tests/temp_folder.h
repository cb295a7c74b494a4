#pragma once

// A folder of the test's own under the system's temporary folder, gone with all it holds when its
// owner goes, also when an assertion ended the test early.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace nuvrel::testing {

class TempFolder {
 public:
  TempFolder() : path_(make()) {}
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  static std::filesystem::path make() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nuvrel-test-XXXXXX").string();
    // Unique and mode 0700 from the start, so parallel test runs never share or expose a folder.
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::filesystem::filesystem_error("cannot make a temporary folder", pattern,
                                              std::error_code(errno, std::generic_category()));
    }
    return pattern;
  }

  std::filesystem::path path_;
};

}  // namespace nuvrel::testing
