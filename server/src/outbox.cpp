/*
 * Writes each mail so that it appears under its final name only once it is complete: the text goes
 * into a hidden .tmp file in the same folder, which is then renamed. When writing, closing or
 * renaming fails, the temporary file is removed and the caller gets a 503.
 */
#include "outbox.h"

#include "crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace nuvrel::server {

Result<std::filesystem::path> Outbox::send(const std::string& to, const std::string& subject,
                                           const std::string& body) {
  std::error_code ec;
  // The error is ignored here because open() below fails anyway when the folder is missing.
  std::filesystem::create_directories(dir_, ec);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  char name[96];
  // The padded milliseconds make the files sort by time; the counter and the random part keep
  // mails of the same millisecond apart.
  std::snprintf(name, sizeof name, "%013lld-%06lu-%s.eml", static_cast<long long>(ms), ++counter_,
                uuid_v4().substr(0, 8).c_str());
  auto final_path = dir_ / name;
  auto temp_path = dir_ / (std::string(".") + name + ".tmp");
  std::string text = "To: " + to + "\nSubject: " + subject + "\n\n" + body + "\n";
  // Mails carry one-time links: readable by the owner only.
  int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "nuvrel-server: cannot write to the outbox %s\n", dir_.c_str());
    return fail(503, "mailer_not_configured");
  }
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  bool closed = ::close(fd) == 0;
  // Wiped before the outcome is looked at, so the failure path clears this copy too.
  wipe(text);
  if (!written || !closed) {
    std::filesystem::remove(temp_path, ec);
    return fail(503, "mailer_not_configured");
  }
  std::filesystem::rename(temp_path, final_path, ec);
  if (ec) {
    std::filesystem::remove(temp_path, ec);
    return fail(503, "mailer_not_configured");
  }
  return final_path;
}

void Outbox::discard(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

}  // namespace nuvrel::server
