// The service itself, independent of the HTTP library: a table of routes, each a handler over the
// service's context. One mutex serialises requests; every write runs in one transaction, and
// requests that queue for the mutex share one commit (see GroupCommit).
#pragma once

#include "context.h"
#include "validate.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nuvrel::server {

struct Reply {
  int status = 200;
  json body;
};

// What the largest valid body of a route needs, and no more: bodies of fixed-size fields, and
// those that carry one or two sealed blobs of at most kMaxBase64 characters each.
constexpr std::size_t kSmallBody = 16 * 1024;
constexpr std::size_t kOneBlobBody = kMaxBase64 + kSmallBody;
constexpr std::size_t kTwoBlobBody = 2 * kMaxBase64 + kSmallBody;
// No route takes more; a longer body is refused before it is read.
constexpr std::size_t kLargestBody = kTwoBlobBody;

struct Route {
  const char* method;
  const char* pattern;  // ECMAScript regex over the path
  bool token;
  bool body;
  Handler handler;
  std::size_t max_body = kSmallBody;
};

class Service {
 public:
  static Result<std::unique_ptr<Service>> open(Config config);
  static const std::vector<Route>& routes();

  // Runs one route: authentication, body parsing, the handler, and the envelope. Never throws.
  Reply handle(const Route& route, const Request& req) noexcept;
  // The page a mailed link opens: "confirm" (sign-up) or "recovery-email". Answers the text to
  // show, or a failure.
  Result<std::string> follow_link(const std::string& purpose, const std::string& token) noexcept;

  const Config& config() const { return ctx_.config; }
  // Set once before serving, when the bound port is known.
  void set_public_origin(std::string origin) { ctx_.config.public_origin = std::move(origin); }

 private:
  Service(Config config, std::unique_ptr<Db> db, Bytes code_key, std::string dummy_hash);
  Reply respond(const Route& route, const Request& req, const Result<json>& body,
                std::unique_lock<std::mutex>& lock);

  std::unique_ptr<Db> db_;
  std::unique_ptr<Checkpointer> checkpointer_;  // none: SQLite checkpoints inside commits
  std::mutex mutex_;
  Context ctx_;  // under mutex_
};

}  // namespace nuvrel::server
