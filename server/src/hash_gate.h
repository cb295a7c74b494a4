// Bounds the memory-hungry password hashes: a few run at once, a few more wait their turn, and
// anyone beyond that is turned away at once instead of tying up a worker.
#pragma once

#include <condition_variable>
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
    explicit Pass(HashGate& gate) : gate_(&gate) {}
    Pass(Pass&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Pass& operator=(Pass&&) = delete;
    ~Pass();

   private:
    HashGate* gate_;
  };

  // Waits for a running place; nullopt at once when the line is full.
  std::optional<Pass> enter();

 private:
  void leave();
  const int running_max_;
  const int admitted_max_;
  int running_ = 0;
  int admitted_ = 0;  // running and waiting
  std::mutex mutex_;
  std::condition_variable freed_;
};

}  // namespace nuvrel::server
