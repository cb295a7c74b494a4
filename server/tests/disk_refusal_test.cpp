// The service when the disk refuses a shared commit: every request whose writes it held is answered
// with an error, none of those writes survive, and the service goes on once the disk takes writes
// again. The disk is SQLite's own file layer with its log writes refused on demand.
#include "test_server.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nuvrel::server::testing {
namespace {

// SQLite's default file layer, except that writes to write-ahead logs fail with `refusal` while it
// is set. Small transactions write their log only when they commit, so it is the commit that fails.
class RefusingDisk {
 public:
  RefusingDisk() {
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "nuvrel-refusing-disk";
    vfs_.pAppData = this;
    vfs_.xOpen = &RefusingDisk::open;
    sqlite3_vfs_register(&vfs_, /*makeDflt=*/1);
    current_ = this;
  }
  ~RefusingDisk() {
    current_ = nullptr;
    sqlite3_vfs_register(base_, /*makeDflt=*/1);
    sqlite3_vfs_unregister(&vfs_);
  }
  RefusingDisk(const RefusingDisk&) = delete;
  RefusingDisk& operator=(const RefusingDisk&) = delete;

  std::atomic<int> refusal{SQLITE_OK};
  std::atomic<int> refused{0};  // log writes refused

 private:
  // A log file keeps the default layer's state and methods, but for its write method.
  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                  int* out_flags) {
    auto* self = static_cast<RefusingDisk*>(vfs->pAppData);
    int rc = self->base_->xOpen(self->base_, name, file, flags, out_flags);
    if (rc != SQLITE_OK || (flags & SQLITE_OPEN_WAL) == 0 || file->pMethods == nullptr) return rc;
    std::lock_guard lock(self->mutex_);
    if (self->base_methods_ == nullptr) {
      self->base_methods_ = file->pMethods;
      self->log_methods_ = *file->pMethods;
      self->log_methods_.xWrite = &RefusingDisk::write;
    }
    if (file->pMethods == self->base_methods_) file->pMethods = &self->log_methods_;
    return rc;
  }

  // A file does not name its layer, and one such disk exists at a time.
  static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    RefusingDisk* self = current_;
    if (int code = self->refusal.load(); code != SQLITE_OK) {
      ++self->refused;
      return code;
    }
    return self->base_methods_->xWrite(file, data, amount, offset);
  }

  static inline RefusingDisk* current_ = nullptr;
  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
  std::mutex mutex_;
  const sqlite3_io_methods* base_methods_ = nullptr;
  sqlite3_io_methods log_methods_{};
};

// Holds the first request that reads the clock once armed, inside the service's lock, so that the
// requests sent meanwhile queue behind it and share its commit.
class ClockDoor {
 public:
  void arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
    holding_ = false;
  }
  void pass() {
    std::unique_lock lock(mutex_);
    if (!armed_) return;
    armed_ = false;
    holding_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !holding_; });
  }
  bool holds_one() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return holding_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false, holding_ = false;
};

json item_body() {
  return {{"ciphertext", b64(40, 7)}, {"iv", b64(12, 7)},
          {"tag", b64(16, 7)},        {"encryptedName", b64(20, 7)},
          {"nameIv", b64(12, 7)},     {"nameTag", b64(16, 7)},
          {"baseVersion", 0}};
}

// Every kind of refusal the commit can meet: SQLite rolls the transaction back itself after some,
// and leaves it open after others.
TEST(DiskRefusal, ARefusedSharedCommitAnswersEveryRequestInItWithAnErrorAndKeepsNoneOfItsWrites) {
  struct Case {
    const char* what;
    int refusal;
    int status;
    const char* code;
  };
  // A full disk has an answer of its own, so that clients can say the service is out of space.
  const Case cases[] = {
      {"a full disk", SQLITE_FULL, 507, "storage_full"},
      {"a write error", SQLITE_IOERR_WRITE, 500, "error"},
      {"a busy file, which leaves the transaction open", SQLITE_BUSY, 500, "error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RefusingDisk disk;
    ClockDoor door;
    TestServer s([&](Config& config) {
      config.clock = [&door, base = config.clock] {
        door.pass();
        return base();
      };
    });
    s.create_account("ann@example.org", 9);
    std::string token = s.sign_in("ann@example.org", 9).at("token");
    auto save = [&](const std::string& id) {
      return s.call("PUT", "/api/vault/items/" + id, item_body(), token);
    };

    constexpr int kWriters = 6;
    std::vector<std::string> lost;
    // Until one refused commit has been seen to hold several requests' writes; the held request
    // makes that the first round, save for a very slow start of the others.
    bool shared = false;
    for (int round = 0; round < 10 && !shared; ++round) {
      disk.refusal = c.refusal;
      int refused_before = disk.refused.load();
      door.arm();
      std::vector<std::string> ids;
      for (int w = 0; w < kWriters; ++w) ids.push_back(uuid_v4());
      std::vector<std::future<Answer>> answers;
      answers.push_back(std::async(std::launch::async, save, ids[0]));
      ASSERT_TRUE(door.holds_one());
      for (int w = 1; w < kWriters; ++w)
        answers.push_back(std::async(std::launch::async, save, ids[w]));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      door.open();
      for (int w = 0; w < kWriters; ++w) {
        Answer a = answers[static_cast<std::size_t>(w)].get();
        EXPECT_EQ(a.status, c.status)
            << "round " << round << ", save " << w << ": " << a.body.dump();
        EXPECT_EQ(a.code(), c.code);
      }
      disk.refusal = SQLITE_OK;
      int commits = disk.refused.load() - refused_before;
      ASSERT_GT(commits, 0) << "no write reached the disk";
      shared = commits < kWriters;
      lost.insert(lost.end(), ids.begin(), ids.end());
    }
    EXPECT_TRUE(shared) << "no refused commit held more than one request";

    // Nothing of the refused saves is kept: not in the listing, and each id saves afresh as new.
    auto listing = s.call("GET", "/api/vault/items", std::nullopt, token);
    ASSERT_EQ(listing.status, 200);
    EXPECT_EQ(listing.data().at("items").size(), 0u);
    for (const std::string& id : lost) {
      auto again = save(id);
      ASSERT_EQ(again.status, 200) << again.body.dump();
      EXPECT_EQ(again.data().at("item").at("version"), 1);
    }
    // And the service goes on: those saves are on the disk for another connection to read.
    auto reader = Db::open(s.service().config().db_path);
    ASSERT_TRUE(reader);
    auto count = (*reader)->one("SELECT COUNT(*) FROM items WHERE deleted = 0");
    ASSERT_TRUE(count && *count);
    EXPECT_EQ((**count).integer(0), static_cast<std::int64_t>(lost.size()));
  }
}

}  // namespace
}  // namespace nuvrel::server::testing
