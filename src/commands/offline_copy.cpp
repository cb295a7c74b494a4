/*
 * Keeps one text file in a folder named by the identifier under the local data folder. Each
 * operation first resolves the path, which also creates the folder, then leaves the file work to
 * the file store and passes its errors on. Nothing here locks; OfflineCopyWriter runs these calls
 * one at a time under its disk mutex.
 */
#include "commands/offline_copy.h"

#include "base/secure_wipe.h"
#include "base/utf.h"

namespace nuvrel {

namespace {

// The fixed temporary name that earlier versions wrote through; removed with the copy.
std::filesystem::path temporaryFor(const std::filesystem::path& file) {
  std::filesystem::path temporary = file;
  // Swaps the extension, so vault-cache.json gives vault-cache.tmp in the same folder.
  temporary.replace_extension("tmp");
  return temporary;
}

}  // namespace

Result<std::filesystem::path> OfflineCopyCommands::filePath() {
  Result<std::filesystem::path> base = dataDir_.localDataFolder();
  if (!base) return base.error();
  const std::filesystem::path folder = *base / identifier_;
  if (Result<Unit> created = files_.createFolder(folder); !created) return created.error();
  return folder / kOfflineCopyFile;
}

Answer OfflineCopyCommands::read() {
  Result<std::filesystem::path> file = filePath();
  if (!file) return file.error();
  Result<std::optional<uint64_t>> size = files_.fileSize(*file);
  if (!size) return size.error();
  if (!size->has_value() || **size > kMaxOfflineCopyBytes) return Json(nullptr);
  Result<std::string> text = files_.readFile(*file);
  if (!text) return text.error();
  WipeOnExit wipeText(*text);
  // The file may have grown between the size check and the read, so the limit is applied again to
  // the bytes actually read.
  if (text->size() > kMaxOfflineCopyBytes) return Json(nullptr);
  if (!isValidUtf8(*text)) return Error{"stream did not contain valid UTF-8"};
  return Json(*text);
}

Answer OfflineCopyCommands::write(std::string_view value) {
  Result<std::filesystem::path> file = filePath();
  if (!file) return file.error();
  if (Result<Unit> replaced = files_.replaceFile(*file, value); !replaced) return replaced.error();
  return Json(nullptr);
}

Result<std::optional<uint64_t>> OfflineCopyCommands::size() {
  Result<std::filesystem::path> file = filePath();
  if (!file) return file.error();
  return files_.fileSize(*file);
}

Answer OfflineCopyCommands::remove() {
  Result<std::filesystem::path> file = filePath();
  if (!file) return file.error();
  // The temporary goes first: if that fails, the error is returned with the copy still in place.
  if (Result<Unit> removed = files_.removeFile(temporaryFor(*file)); !removed) {
    return removed.error();
  }
  if (Result<Unit> removed = files_.removeFile(*file); !removed) return removed.error();
  return Json(nullptr);
}

}  // namespace nuvrel
