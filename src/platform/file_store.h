#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nuvrel {

// The file operations of the offline copy. Errors carry the file system's own message. Folders
// and files are created readable by the user only.
class FileStore {
 public:
  virtual ~FileStore() = default;

  // Creates the folder and any missing parents; an existing folder is fine when it is a real
  // folder (not a link) that belongs to the user.
  virtual Result<Unit> createFolder(const std::filesystem::path& folder) = 0;

  // The file's size, or nullopt when it does not exist.
  virtual Result<std::optional<uint64_t>> fileSize(const std::filesystem::path& file) = 0;

  virtual Result<std::string> readFile(const std::filesystem::path& file) = 0;

  // Replaces the file's content in one step: the data goes to a new file of a unique name in the
  // same folder, created exclusively (never through a link), flushed to the disk, then renamed
  // over `file`, and the rename is made durable. On failure the old content stays.
  virtual Result<Unit> replaceFile(const std::filesystem::path& file, std::string_view data) = 0;

  // A file that does not exist is not an error.
  virtual Result<Unit> removeFile(const std::filesystem::path& file) = 0;
};

std::unique_ptr<FileStore> createFileStore();

}  // namespace nuvrel
