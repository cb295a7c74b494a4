#include "hash_gate.h"

namespace nuvrel::server {

HashGate::Pass::~Pass() {
  if (gate_) gate_->leave(account_);
}

std::optional<HashGate::Pass> HashGate::enter(std::int64_t account) {
  std::unique_lock lock(mutex_);
  if (admitted_ >= admitted_max_) return std::nullopt;
  // One account's requests cannot take every place: a client of ours never hashes twice at once.
  if (account != 0 && accounts_.count(account) != 0) return std::nullopt;
  ++admitted_;
  if (account != 0) accounts_[account] = 1;
  freed_.wait(lock, [this] { return running_ < running_max_; });
  ++running_;
  return std::optional<Pass>(std::in_place, *this, account);
}

void HashGate::leave(std::int64_t account) {
  {
    std::lock_guard lock(mutex_);
    --running_;
    --admitted_;
    if (account != 0) accounts_.erase(account);
  }
  freed_.notify_one();
}

}  // namespace nuvrel::server
