#include "commands/file_save.h"

#include <string>
#include <vector>

#include "base/base64.h"
#include "base/secure_wipe.h"
#include "base/utf.h"
#include "bridge/arguments.h"

namespace nuvrel {

namespace {

// A plain file name that every desktop accepts: no folder part, nothing hidden, no characters
// that some file systems refuse.
Result<Unit> checkName(std::string_view name) {
  if (name.empty()) return Error{"name is empty"};
  if (!isValidUtf8(name)) return Error{"name is not valid UTF-8"};
  if (name.front() == '.') return Error{"name must not start with a dot"};
  if (name.back() == ' ') return Error{"name must not end with a space"};
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f ||
        std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
      return Error{"name must not contain control characters or any of / \\ : * ? \" < > |"};
    }
  }
  return Unit{};
}

}  // namespace

Answer saveFile(FileSaver& saver, FileStore& files, const Json& arguments) {
  const std::string& name = textArgument(arguments, "name");
  if (Result<Unit> checked = checkName(name); !checked) return checked.error();
  // The dispatcher has measured the encoding against the limit before; the data may be a plain
  // export, wiped on every path.
  std::optional<std::vector<uint8_t>> data = decodeBase64(textArgument(arguments, "data"));
  if (!data) return Error{"data must be base64"};
  WipeOnExit wipeData(*data);
  Result<std::optional<std::filesystem::path>> chosen = saver.choosePath(name);
  if (!chosen) return chosen.error();
  if (!chosen->has_value()) return Json("cancelled");
  const std::filesystem::path& path = **chosen;
  if (!path.is_absolute() || !path.has_filename()) return Error{"the chosen place is not a file"};
  if (Result<Unit> written = files.replaceFile(
          path, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
      !written) {
    return Error{"cannot write the file: " + written.error().message};
  }
  return Json(path.string());
}

}  // namespace nuvrel
