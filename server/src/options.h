// Command-line options of nuvrel-server.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace nuvrel::server {

struct ServeOptions {
  std::string db_path;
  std::string host = "127.0.0.1";
  int port = 47613;
  std::filesystem::path outbox_dir;  // empty: "outbox" beside the database
  std::filesystem::path release_dir;
  std::string public_origin;  // empty: http://HOST:PORT
  bool allow_remote = false;
  bool fast_hash = false;
  std::int64_t token_idle_seconds = 30LL * 24 * 3600;
};

struct AdminOptions {
  std::string db_path;
  std::string command;
  std::string json_arg;  // "-" reads standard input
};

struct HelpRequested {};

using ParsedOptions = std::variant<ServeOptions, AdminOptions, HelpRequested, std::string>;

// The arguments after the program name. A std::string result is the error to print.
ParsedOptions parse_options(const std::vector<std::string>& args);
bool is_loopback_host(const std::string& host);
extern const char* const kUsage;

}  // namespace nuvrel::server
