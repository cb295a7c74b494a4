// The development mail outbox: each mail the service sends is one file in a folder, so that a
// developer or a test reads confirmation links and codes there instead of from a mail server.
#pragma once

#include "result.h"

#include <filesystem>
#include <string>

namespace nuvrel::server {

class Outbox {
 public:
  explicit Outbox(std::filesystem::path dir) : dir_(std::move(dir)) {}
  // Writes the mail and returns its file, or fails when the folder is not writable.
  Result<std::filesystem::path> send(const std::string& to, const std::string& subject,
                                     const std::string& body);
  static void discard(const std::filesystem::path& file);

 private:
  std::filesystem::path dir_;
  unsigned long counter_ = 0;
};

}  // namespace nuvrel::server
