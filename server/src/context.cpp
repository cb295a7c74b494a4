/*
 * Builds the state that handlers share and supplies its time, either from the configured clock or
 * from the system, along with the text form of such a time.
 */
#include "context.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace nuvrel::server {

// Members are initialised in the order the class declares them, and config comes first. The later
// ones must read config, not c, which has already been moved from.
Context::Context(Config c, Db& d, Bytes key, std::string dummy)
    : config(std::move(c)),
      db(d),
      commits(d),
      outbox(config.outbox_dir),
      limiter(config.max_failures, config.failure_window_ms),
      address_limiter(config.max_failures * 5, config.failure_window_ms),
      work_limiter(config.max_hashes_per_account, config.failure_window_ms),
      hash_gate(config.hashes_running, config.hashes_waiting),
      code_key(std::move(key)),
      dummy_hash(std::move(dummy)) {}

std::int64_t Context::now_ms() const {
  if (config.clock) return config.clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string iso_time(std::int64_t ms) {
  // Seconds and the millisecond remainder are formatted apart: 1500 gives second 1 and remainder
  // 500, so "1970-01-01T00:00:01.500Z".
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return buf;
}

}  // namespace nuvrel::server
