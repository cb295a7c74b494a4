/*
 * Replaces the running program's file with an update. install() checks the data, writes it to a
 * temporary file beside the program, sets its mode, flushes it and renames it over the executable.
 * An early return leaves the old program in place, and TemporaryFile cleans up.
 */
#include "platform/linux/executable_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nuvrel {

namespace {

// Closes the descriptor and, unless released, removes the half-written file.
struct TemporaryFile {
  int fd = -1;
  std::string path;
  bool keep = false;
  ~TemporaryFile() {
    if (fd >= 0) ::close(fd);
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

bool isExecutableImage(std::string_view artifact) {
  // The literal is split because "\x7fE" would be read as one longer hex escape.
  return artifact.starts_with(
             "\x7f"
             "ELF") ||
         artifact.starts_with("#!");
}

}  // namespace

std::unique_ptr<Installer> createInstaller(std::filesystem::path executable) {
  return std::make_unique<ExecutableInstaller>(std::move(executable));
}

std::filesystem::path runningExecutable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  // An empty path stands for failure, and install() refuses to work with it.
  return error ? std::filesystem::path() : path;
}

Result<Unit> ExecutableInstaller::install(std::string_view artifact) {
  if (executable_.empty()) return Error{"the program's own file is not known"};
  if (!isExecutableImage(artifact)) return Error{"the update is not an executable"};
  const std::filesystem::path folder = executable_.parent_path();
  TemporaryFile file;
  // The same folder keeps both names on one file system, which rename() requires. mkstemp() writes
  // the real name into the pattern.
  std::string pattern = (folder / ".nuvrel-update-XXXXXX").string();
  file.fd = ::mkstemp(pattern.data());
  if (file.fd < 0) {
    // Saved at once, since building the message may change errno.
    const int cause = errno;
    if (cause == EACCES || cause == EPERM || cause == EROFS) {
      return Error{"the program's folder " + folder.string() +
                   " is not writable: this copy was installed by a system package, so update it "
                   "through the system's package manager (for example apt)"};
    }
    return Error{"cannot write the update: " + std::string(std::strerror(cause))};
  }
  file.path = pattern;
  for (size_t written = 0; written < artifact.size();) {
    // A write may take only part of the data, so each pass continues from the offset reached.
    const ssize_t count = ::write(file.fd, artifact.data() + written, artifact.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return Error{"cannot write the update: " + std::string(std::strerror(errno))};
    written += static_cast<size_t>(count);
  }
  // mkstemp() creates the file for its owner only and not executable. Flushing before the rename
  // keeps a crash from leaving the program's name on incomplete data.
  if (::fchmod(file.fd, 0755) != 0 || ::fsync(file.fd) != 0) {
    return Error{"cannot write the update: " + std::string(std::strerror(errno))};
  }
  if (::rename(file.path.c_str(), executable_.c_str()) != 0) {
    return Error{"cannot replace the program: " + std::string(std::strerror(errno))};
  }
  // The temporary name is gone after the rename, so the destructor should only close the
  // descriptor.
  file.keep = true;
  // The rename itself must reach the disk before the restart.
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Unit{};
}

}  // namespace nuvrel
