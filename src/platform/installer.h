#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/result.h"

namespace nuvrel {

// Puts a verified update in place of the running program; the restart is the shell's.
class Installer {
 public:
  virtual ~Installer() = default;
  virtual Result<Unit> install(std::string_view artifact) = 0;
};

// Replaces `executable` with the update's file; the platform's own form of installing.
std::unique_ptr<Installer> createInstaller(std::filesystem::path executable);

// The running program's file, read once at start-up: after a replacement the system may name
// the deleted file.
std::filesystem::path runningExecutable();

}  // namespace nuvrel
