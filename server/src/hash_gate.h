// Bounds the memory-hungry password hashes: a few run at once, a few more wait their turn, one at
// a time per account, and anyone beyond that is turned away at once instead of tying up a worker.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace nuvrel::server {

class HashGate {
 public:
  HashGate(int running, int waiting) : running_max_(running), admitted_max_(running + waiting) {}
  HashGate(const HashGate&) = delete;
  HashGate& operator=(const HashGate&) = delete;

  // Holds one of the running places until destroyed.
  class Pass {
   public:
    Pass(HashGate& gate, std::int64_t account) : gate_(&gate), account_(account) {}
    Pass(Pass&& other) noexcept : gate_(other.gate_), account_(other.account_) {
      other.gate_ = nullptr;
    }
    Pass& operator=(Pass&&) = delete;
    ~Pass();

   private:
    HashGate* gate_;
    std::int64_t account_;
  };

  // Waits for a running place; nullopt at once when the line is full, or when `account` (0: none,
  // before sign-in) has a hash running or waiting already.
  std::optional<Pass> enter(std::int64_t account = 0);

 private:
  void leave(std::int64_t account);
  const int running_max_;
  const int admitted_max_;
  int running_ = 0;
  int admitted_ = 0;                      // running and waiting
  std::map<std::int64_t, int> accounts_;  // admitted per account
  std::mutex mutex_;
  std::condition_variable freed_;
};

}  // namespace nuvrel::server
