#include "hash_gate.h"

namespace nuvrel::server {

HashGate::Pass::~Pass() {
  if (gate_) gate_->leave();
}

std::optional<HashGate::Pass> HashGate::enter() {
  std::unique_lock lock(mutex_);
  if (admitted_ >= admitted_max_) return std::nullopt;
  ++admitted_;
  freed_.wait(lock, [this] { return running_ < running_max_; });
  ++running_;
  return std::optional<Pass>(std::in_place, *this);
}

void HashGate::leave() {
  {
    std::lock_guard lock(mutex_);
    --running_;
    --admitted_;
  }
  freed_.notify_one();
}

}  // namespace nuvrel::server
