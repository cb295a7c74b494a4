// Group commit. Each request runs inside one outer transaction shared with the requests queued
// behind it (its own writes in a savepoint); the last of a queue commits for all, so one flush to
// disk makes a whole queue's writes durable. No request is answered before the commit that holds
// its writes, and all of a batch are answered with an error if that commit fails.
#pragma once

#include "db.h"
#include "result.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace nuvrel::server {

class GroupCommit {
 public:
  explicit GroupCommit(Db& db) : db_(db) {}
  GroupCommit(const GroupCommit&) = delete;
  GroupCommit& operator=(const GroupCommit&) = delete;

  // Around taking the service's lock: how many wait for it decides when a batch commits.
  void waiting() { ++queued_; }
  void entered() { --queued_; }
  // The steps around the work of a request, which holds the service's lock. leave() may release
  // it to wait for the commit that holds the request's writes, and answers how that went.
  void join();
  Status leave(std::unique_lock<std::mutex>& lock);
  // Commits the open batch now: before the lock is left for a while, or for a request that
  // answers on its own.
  void settle();

 private:
  struct Batch {
    int members = 0;
    bool settled = false;  // under settled_mutex_
    Status outcome = internal_error();
  };
  Db& db_;
  std::atomic<int> queued_{0};    // requests waiting for the service's lock
  std::shared_ptr<Batch> batch_;  // the open outer transaction, under the service's lock
  std::mutex settled_mutex_;
  std::condition_variable settled_;
};

}  // namespace nuvrel::server
