// Counts failures per key (an address, an account, a client address) in a sliding window and
// refuses further attempts once the limit is reached, until the window has passed.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace nuvrel::server {

class RateLimiter {
 public:
  RateLimiter(int max_failures, std::int64_t window_ms)
      : max_failures_(max_failures), window_ms_(window_ms) {}
  bool blocked(const std::string& key, std::int64_t now_ms);
  void failure(const std::string& key, std::int64_t now_ms);
  void clear(const std::string& key) { entries_.erase(key); }
  // Takes back one failure counted ahead of an attempt that then succeeded.
  void forgive(const std::string& key);

 private:
  struct Entry {
    int count = 0;
    std::int64_t window_start = 0;
  };
  void prune(std::int64_t now_ms);
  int max_failures_;
  std::int64_t window_ms_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace nuvrel::server
