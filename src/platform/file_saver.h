#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace nuvrel {

// The system's save dialog: the person picks where a file goes. Called on the UI thread only.
class FileSaver {
 public:
  virtual ~FileSaver() = default;

  // Shows the dialog with the name filled in; the absolute path chosen, or nullopt when the person
  // cancels. Overwriting an existing file is confirmed in the dialog itself.
  virtual Result<std::optional<std::filesystem::path>> choosePath(
      std::string_view suggestedName) = 0;
};

std::unique_ptr<FileSaver> createFileSaver();

}  // namespace nuvrel
