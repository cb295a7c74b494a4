#pragma once

#include <filesystem>

#include "platform/installer.h"

namespace nuvrel {

// Replaces the program's executable file in its folder in one rename.
class ExecutableInstaller final : public Installer {
 public:
  explicit ExecutableInstaller(std::filesystem::path executable)
      : executable_(std::move(executable)) {}
  Result<Unit> install(std::string_view artifact) override;

 private:
  std::filesystem::path executable_;
};

}  // namespace nuvrel
