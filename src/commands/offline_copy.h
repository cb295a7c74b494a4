#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/json.h"
#include "commands/command_table.h"
#include "platform/app_data_dir.h"
#include "platform/file_store.h"

namespace nuvrel {

inline constexpr uint64_t kMaxOfflineCopyBytes =
    argumentLimit(command_table::kCommands, "cache_write", "value");
inline constexpr const char* kOfflineCopyFile = "vault-cache.json";

// "cache_read", "cache_write" and "cache_delete": one file in the program's local data folder,
// replaced whole so that a reader sees the previous copy or the new one, never a mix.
class OfflineCopyCommands {
 public:
  OfflineCopyCommands(AppDataDir& dataDir, FileStore& files, std::string identifier)
      : dataDir_(dataDir), files_(files), identifier_(std::move(identifier)) {}

  // The file's text, or null when there is none or it is over the limit.
  Answer read();
  Answer write(std::string_view value);
  Answer remove();
  // The file's size, or nullopt when there is none.
  Result<std::optional<uint64_t>> size();

 private:
  // The folder is created on every use, so a folder removed while running comes back.
  Result<std::filesystem::path> filePath();

  AppDataDir& dataDir_;
  FileStore& files_;
  std::string identifier_;
};

}  // namespace nuvrel
