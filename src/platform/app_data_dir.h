#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/result.h"

namespace nuvrel {

// Per-user folder for the program's local data, named by the identifier.
std::filesystem::path appDataDir(std::string_view identifier);

// Per-user folder for data that may be thrown away (the web view's caches).
std::filesystem::path appCacheDir(std::string_view identifier);

// The user's local application-data folder, the parent of the program's own folder.
class AppDataDir {
 public:
  virtual ~AppDataDir() = default;
  virtual Result<std::filesystem::path> localDataFolder() = 0;
};

std::unique_ptr<AppDataDir> createAppDataDir();

}  // namespace nuvrel
