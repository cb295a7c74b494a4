#pragma once

#include <cstddef>
#include <string_view>

#include "base/json.h"
#include "commands/command_table.h"
#include "platform/file_saver.h"
#include "platform/file_store.h"

namespace nuvrel {

// What an import takes, so that every export can be read back.
inline constexpr size_t kMaxSavedFileBytes =
    argumentLimit(command_table::kCommands, "file_save", "data");
inline constexpr size_t kMaxSuggestedNameBytes =
    argumentLimit(command_table::kCommands, "file_save", "name");

// "file_save" {name, data}: `data` is the file's bytes in base64. Checks both, asks where to save
// with `name` filled in, then writes the file in one step, readable by the user only. Answers the
// absolute path written, or "cancelled". The page never names a path itself. Runs on the UI thread.
Answer saveFile(FileSaver& saver, FileStore& files, const Json& arguments);

}  // namespace nuvrel
