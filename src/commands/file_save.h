#pragma once

#include "base/json.h"
#include "platform/file_saver.h"
#include "platform/file_store.h"

namespace nuvrel {

// "file_save" {name, data}: `data` is the file's bytes in base64, at most what an import takes,
// so that every export can be read back (the table's limit). Checks both, asks where to save
// with `name` filled in, then writes the file in one step, readable by the user only. Answers the
// absolute path written, or "cancelled". The page never names a path itself. Runs on the UI thread.
Answer saveFile(FileSaver& saver, FileStore& files, const Json& arguments);

}  // namespace nuvrel
