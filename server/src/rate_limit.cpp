/*
 * Keeps one failure count per key, in a window that starts at the first failure and isn't moved by
 * later ones. The caller passes the time in, so calls for the same limiter must use the same
 * clock.
 */
#include "rate_limit.h"

namespace nuvrel::server {

bool RateLimiter::blocked(const std::string& key, std::int64_t now_ms) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  if (now_ms - it->second.window_start >= window_ms_) {
    entries_.erase(it);
    return false;
  }
  return it->second.count >= max_failures_;
}

void RateLimiter::failure(const std::string& key, std::int64_t now_ms) {
  // Keys that never come up again are dropped only by this sweep.
  if (entries_.size() > 50000) prune(now_ms);
  auto& e = entries_[key];
  if (e.count == 0 || now_ms - e.window_start >= window_ms_) {
    e.count = 0;
    e.window_start = now_ms;
  }
  ++e.count;
}

void RateLimiter::forgive(const std::string& key) {
  auto it = entries_.find(key);
  if (it != entries_.end() && --it->second.count <= 0) entries_.erase(it);
}

void RateLimiter::prune(std::int64_t now_ms) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (now_ms - it->second.window_start >= window_ms_) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace nuvrel::server
