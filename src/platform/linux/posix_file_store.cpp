/*
 * Stores files on a POSIX system for the FileStore interface, reporting failures as the system's
 * error text. A replacement is written to a temporary file, flushed, renamed over the target and
 * followed by a flush of the folder, so a reader finds either the old content or the new. The
 * store keeps no state between calls, and descriptors are closed by their owner object on every
 * return path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_store.h"

namespace nuvrel {

namespace {

// Reads errno, so it must be called straight after the failing call, before another one can change
// it.
Error systemError() { return Error{std::strerror(errno)}; }

// Sole owner of a descriptor; a negative value means that opening failed and nothing is to be
// closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closing reports the last write errors of some file systems.
  bool close() {
    // Forgotten before closing, so the destructor does not close the same number again, even when
    // close() reports an error.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

Result<Unit> writeAll(FileDescriptor& fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    // write() may take only part of the data: if 4096 of 10000 bytes go out, the next round starts
    // at 4096 with 5904 left.
    const ssize_t wrote = ::write(fd.get(), data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return systemError();
    done += static_cast<size_t>(wrote);
  }
  // On disk before the rename, so that a power cut leaves the old copy or the new one.
  if (::fsync(fd.get()) != 0) return systemError();
  if (!fd.close()) return systemError();
  return Unit{};
}

// Flushing a file does not cover its name; the rename is lasting only once the folder itself is
// flushed.
Result<Unit> syncFolder(const std::filesystem::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) return systemError();
  return Unit{};
}

class PosixFileStore final : public FileStore {
 public:
  // Creates each level in turn, for "/a/b" first "/", then "/a", then "/a/b", and accepts those
  // that exist. EEXIST may also mean a plain file or a link, hence the checks on the last level. A
  // mode of 0755 has bits in 0077 and is tightened to 0700.
  Result<Unit> createFolder(const std::filesystem::path& folder) override {
    std::filesystem::path built;
    for (const auto& part : folder) {
      built /= part;
      if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return systemError();
    }
    struct stat info {};
    // The folder itself, not what a link planted in its place points to.
    if (::lstat(folder.c_str(), &info) != 0) return systemError();
    if (S_ISLNK(info.st_mode)) return Error{"the data folder is a link"};
    if (!S_ISDIR(info.st_mode)) return Error{std::strerror(ENOTDIR)};
    if (info.st_uid != ::geteuid()) return Error{"the data folder belongs to another user"};
    // A folder made by an older version or by hand may be open to others.
    if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return systemError();
    return Unit{};
  }

  // An absent file gives an empty optional, which differs from an existing file of size 0.
  Result<std::optional<uint64_t>> fileSize(const std::filesystem::path& file) override {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
      if (errno == ENOENT) return std::optional<uint64_t>{};
      return systemError();
    }
    if (S_ISDIR(info.st_mode)) return Error{std::strerror(EISDIR)};
    return std::optional<uint64_t>(static_cast<uint64_t>(info.st_size));
  }

  Result<std::string> readFile(const std::filesystem::path& file) override {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return systemError();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return systemError();
    // The size at opening is the upper limit: bytes appended later are not read, and if the file
    // has shrunk, the loop stops at its end and the text is cut to what was read.
    std::string text(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t got = ::read(fd.get(), text.data() + done, text.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return systemError();
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    text.resize(done);
    return text;
  }

  Result<Unit> replaceFile(const std::filesystem::path& file, std::string_view data) override {
    // Placed beside the target, because rename() cannot cross file systems. mkostemp overwrites
    // the X's in this string, which then holds the real name for rename and unlink.
    std::string temporary = file.string() + ".XXXXXX";
    // mkostemp creates the name exclusively (O_CREAT | O_EXCL), mode 0600.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) return systemError();
    Result<Unit> written = writeAll(fd, data);
    if (written && ::rename(temporary.c_str(), file.c_str()) != 0) written = systemError();
    // The error text was captured before this point, so unlink cannot alter it.
    if (!written) {
      ::unlink(temporary.c_str());
      return written;
    }
    // An error from here means the new content is already in place but its rename may not be on
    // disk yet.
    return syncFolder(file.parent_path());
  }

  Result<Unit> removeFile(const std::filesystem::path& file) override {
    // A file that does not exist counts as removed, so repeating the call succeeds.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return systemError();
    return Unit{};
  }
};

}  // namespace

std::unique_ptr<FileStore> createFileStore() { return std::make_unique<PosixFileStore>(); }

}  // namespace nuvrel
