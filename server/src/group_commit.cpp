#include "group_commit.h"

namespace nuvrel::server {

namespace {
// A batch commits once no request is queued behind it, or at this size, so that a steady stream
// of requests cannot hold answers back for ever.
constexpr int kMaxBatch = 64;
}  // namespace

void GroupCommit::join() {
  // A failed statement can roll the whole transaction back; the batch is then lost, not durable.
  if (batch_ && !db_.in_transaction()) settle();
  if (!batch_) {
    // A transaction open outside any batch is one a failed rollback left behind: nothing in it was
    // answered as saved, and nothing written into it would ever be committed.
    if (db_.in_transaction()) (void)db_.exec("ROLLBACK");
    // Without the shared transaction each write commits on its own, durable all the same.
    if (db_.in_transaction() || !db_.exec("BEGIN IMMEDIATE")) return;
    batch_ = std::make_shared<Batch>();
  }
  ++batch_->members;
}

Status GroupCommit::leave(std::unique_lock<std::mutex>& lock) {
  // The batch open now holds every write of this request not yet committed: one that left the
  // lock to hash a password committed the batch it was in before leaving.
  std::shared_ptr<Batch> mine = batch_;
  if (!mine) {
    // Each write committed on its own unless a stray transaction held it: then it is not on disk.
    if (!db_.in_transaction()) return ok();
    (void)db_.exec("ROLLBACK");
    return internal_error();
  }
  if (queued_.load() == 0 || mine->members >= kMaxBatch) {
    settle();
    return mine->outcome;
  }
  lock.unlock();
  std::unique_lock wait(settled_mutex_);
  settled_.wait(wait, [&] { return mine->settled; });
  return mine->outcome;
}

void GroupCommit::settle() {
  if (!batch_) return;
  std::shared_ptr<Batch> batch = std::move(batch_);
  batch_.reset();
  Status outcome = db_.in_transaction() ? db_.exec("COMMIT") : Status(internal_error());
  if (!outcome && db_.in_transaction()) (void)db_.exec("ROLLBACK");
  {
    std::lock_guard lock(settled_mutex_);
    batch->settled = true;
    batch->outcome = outcome;
  }
  settled_.notify_all();
}

}  // namespace nuvrel::server
