// What a handler works with besides its request: the store, the configuration (limits, clock),
// the rate limiters, the gate in front of password hashes and the open commit batch. All of it is
// used under the service's lock, except the gate, which is taken with the lock released.
#pragma once

#include "crypto.h"
#include "db.h"
#include "group_commit.h"
#include "hash_gate.h"
#include "outbox.h"
#include "rate_limit.h"
#include "result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace nuvrel::server {

using nlohmann::json;

struct Config {
  std::string db_path;
  std::filesystem::path outbox_dir;
  // Scheme, host and port that links in mails point to.
  std::string public_origin = "http://127.0.0.1:47613";
  HashCost hash_cost = HashCost::normal;
  int feed_page_size = 500;
  // Tombstones older than this leave the change feed; clients further behind get `reset`.
  std::int64_t tombstone_retention_ms = 90LL * 24 * 3600 * 1000;
  int max_failures = 10;
  std::int64_t failure_window_ms = 15LL * 60 * 1000;
  // A device token unused for this long stops working; the client then signs out.
  std::int64_t token_idle_ms = 30LL * 24 * 3600 * 1000;
  // And however much it is used, it stops working this long after the sign-in that made it.
  std::int64_t token_lifetime_ms = 30LL * 24 * 3600 * 1000;
  // Password hashes (64 MiB each at the normal cost) running at once, and waiting beyond those;
  // sign-ups and sign-ins past both are answered 429 at once.
  int hashes_running = 2;
  int hashes_waiting = 16;
  // Password checks per signed-in account and failure window, right or wrong.
  int max_hashes_per_account = 30;
  // Called before each password hash that runs outside the service's lock; tests hold a request
  // there.
  std::function<void()> before_hash;
  // Milliseconds since the epoch; tests replace it to move time.
  std::function<std::int64_t()> clock;
};

struct Request {
  std::string method;
  std::vector<std::string> captures;  // groups of the route's pattern
  std::map<std::string, std::string> query;
  std::string body;
  std::string authorization;
  std::string remote;
};

struct Auth {
  std::int64_t account_id = 0;
  std::string device_id;
  std::string token_hash;
};

struct Call {
  const Request& req;
  const json& body;
  const Auth* auth;                    // set for routes that take a token
  std::unique_lock<std::mutex>* lock;  // the service's lock, held while the handler runs
};

// ISO 8601 UTC with milliseconds, e.g. "2026-12-16T09:21:28.123Z"; sorts as text.
std::string iso_time(std::int64_t unix_ms);

struct Context {
  Context(Config config, Db& db, Bytes code_key, std::string dummy_hash);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  std::int64_t now_ms() const;
  std::string iso_now() const { return iso_time(now_ms()); }

  Config config;
  Db& db;
  GroupCommit commits;
  Outbox outbox;
  RateLimiter limiter;
  // Per client address, with a wider limit: many addresses tried from one place.
  RateLimiter address_limiter;
  // Password checks of a signed-in account, right or wrong: each costs a slow hash.
  RateLimiter work_limiter;
  HashGate hash_gate;
  // Keys the hashes of backup codes, e-mailed codes and decoy salts.
  const Bytes code_key;
  // Verified against for unknown addresses, so that timing tells nothing.
  const std::string dummy_hash;
};

// The handler of one route; answers the `data` of the success envelope.
using Handler = Result<json> (*)(Context&, const Call&);

}  // namespace nuvrel::server
