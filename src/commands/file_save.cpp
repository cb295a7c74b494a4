#include "commands/file_save.h"

#include <sodium.h>

#include <string>
#include <vector>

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

// Decodes into a buffer that the caller wipes: the data may be a plain export. The dispatcher
// has measured the encoding against the limit before.
Result<Unit> decodeData(const std::string& text, std::string& bytes) {
  bytes.assign(text.size() / 4 * 3 + 3, '\0');
  size_t written = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &written, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return Error{"data must be base64"};
  }
  bytes.resize(written);
  return Unit{};
}

}  // namespace

Answer saveFile(FileSaver& saver, FileStore& files, const Json& arguments) {
  const std::string& name = textArgument(arguments, "name");
  if (Result<Unit> checked = checkName(name); !checked) return checked.error();
  std::string data;
  WipeOnExit wipeData(data);
  if (Result<Unit> decoded = decodeData(textArgument(arguments, "data"), data); !decoded) {
    return decoded.error();
  }
  Result<std::optional<std::filesystem::path>> chosen = saver.choosePath(name);
  if (!chosen) return chosen.error();
  if (!chosen->has_value()) return Json("cancelled");
  const std::filesystem::path& path = **chosen;
  if (!path.is_absolute() || !path.has_filename()) return Error{"the chosen place is not a file"};
  if (Result<Unit> written = files.replaceFile(path, data); !written) {
    return Error{"cannot write the file: " + written.error().message};
  }
  return Json(path.string());
}

}  // namespace nuvrel
