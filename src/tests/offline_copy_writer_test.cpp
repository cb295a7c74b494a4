/*
 * Checks that copies are held back for a time window and then written once, by a worker, with the
 * newest text. Time and threads are simulated: the test moves the scheduler forward and then runs
 * the queued work itself, so nothing here waits or races. The file store records the texts it is
 * asked to write and passes the calls on to real files, which lets a test compare the number of
 * writes with the content on the disk. Flushing, reading and removing act on a pending copy before
 * its window ends.
 */
#include "commands/offline_copy_writer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes.h"
#include "temp_folder.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A file store that counts the copies it writes, over the real files.
class CountingFiles final : public FileStore {
 public:
  Result<Unit> createFolder(const fs::path& folder) override { return real->createFolder(folder); }
  Result<std::optional<uint64_t>> fileSize(const fs::path& file) override {
    return real->fileSize(file);
  }
  Result<std::string> readFile(const fs::path& file) override { return real->readFile(file); }
  // The text is recorded before the failure is raised, so a write that failed counts in written as
  // well.
  Result<Unit> replaceFile(const fs::path& file, std::string_view data) override {
    written.emplace_back(data);
    if (failing) return Error{"disk full"};
    return real->replaceFile(file, data);
  }
  Result<Unit> removeFile(const fs::path& file) override { return real->removeFile(file); }

  std::unique_ptr<FileStore> real = createFileStore();
  std::vector<std::string> written;
  bool failing = false;
};

class OfflineCopyWrites : public ::testing::Test {
 protected:
  // A file that cannot be opened reads as "(none)", which keeps a missing copy apart from an empty
  // one.
  std::string onDisk() const {
    std::ifstream in(root / "com.nuvrel.desktop" / "vault-cache.json");
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "(none)";
  }
  // The window passes and the workers run what it handed them.
  void windowPasses() {
    // The order matters: the end of the window queues the write, and only then do the workers have
    // something to run.
    scheduler.advance(kWindow);
    workers.runAll();
  }

  static constexpr milliseconds kWindow{500};
  testing::TempFolder root;
  testing::FixedDataDir dataDir{Result<fs::path>(root.path())};
  CountingFiles files;
  testing::QueuedExecutor workers;
  testing::FakeScheduler scheduler;
  // Held by a shared pointer so that a test can let go of the writer while a window is still open.
  std::shared_ptr<OfflineCopyWriter> writer = std::make_shared<OfflineCopyWriter>(
      OfflineCopyCommands{dataDir, files, "com.nuvrel.desktop"}, workers, scheduler, kWindow);
};

TEST_F(OfflineCopyWrites, CopiesWithinTheWindowAreWrittenOnceAndTheNewestWins) {
  ASSERT_TRUE(writer->write("first").ok());
  // 200 ms of the 500 ms window pass, so the next two copies still fall inside it.
  scheduler.advance(milliseconds(200));
  ASSERT_TRUE(writer->write("second").ok());
  ASSERT_TRUE(writer->write("third").ok());
  // Answered, and nothing written on the calling thread.
  EXPECT_TRUE(files.written.empty());
  windowPasses();
  EXPECT_EQ(files.written, std::vector<std::string>{"third"});
  EXPECT_EQ(onDisk(), "third");

  // The next copy opens a new window.
  ASSERT_TRUE(writer->write("fourth").ok());
  windowPasses();
  EXPECT_EQ(onDisk(), "fourth");
}

TEST_F(OfflineCopyWrites, ACopyEqualToTheFileIsNotWrittenAgainUnlessAWriteFailedOrTheFileWent) {
  ASSERT_TRUE(writer->write("same").ok());
  windowPasses();
  ASSERT_TRUE(writer->write("same").ok());
  windowPasses();
  // The second "same" equals what was written before, so its window ends without another write.
  EXPECT_EQ(files.written.size(), 1u);

  files.failing = true;
  ASSERT_TRUE(writer->write("other").ok());
  windowPasses();
  files.failing = false;
  // The failed "other" never reached the disk, which still holds "same". The text is written again
  // all the same, because after a failure the writer does not rely on what it wrote earlier.
  ASSERT_TRUE(writer->write("same").ok());
  windowPasses();
  EXPECT_EQ(files.written, (std::vector<std::string>{"same", "other", "same"}));

  ASSERT_TRUE(writer->remove().ok());
  ASSERT_TRUE(writer->write("same").ok());
  windowPasses();
  // The fourth write: after a removal the same text is no longer a repetition.
  EXPECT_EQ(files.written.size(), 4u);

  // Removed by someone else: written again.
  fs::remove(root / "com.nuvrel.desktop" / "vault-cache.json");
  ASSERT_TRUE(writer->write("same").ok());
  windowPasses();
  EXPECT_EQ(files.written.size(), 5u);
  EXPECT_EQ(onDisk(), "same");
}

// Each of these leaves the newest copy on the disk before it returns, inside the window or not.
TEST_F(OfflineCopyWrites, TheQuitALockAndAReadWriteTheNewestCopyFirst) {
  struct Settle {
    std::string name;
    std::function<Answer()> run;
  };
  const std::vector<Settle> settles = {
      {"quit or lock",
       [this] {
         // flush gives no answer of its own, so a null stands in and both rows fit one function
         // type.
         writer->flush();
         return Answer(Json(nullptr));
       }},
      {"read", [this] { return writer->read(); }},
  };
  for (const Settle& settle : settles) {
    SCOPED_TRACE(settle.name);
    // The row's name makes the text differ from what the previous round left on the disk; an equal
    // copy would be skipped and prove nothing.
    const std::string newest = "newest before " + settle.name;
    ASSERT_TRUE(writer->write("older").ok());
    ASSERT_TRUE(writer->write(newest).ok());
    const Answer answer = settle.run();
    ASSERT_TRUE(answer.ok());
    // Null comes from the flush row; the read row also has to return the copy that was still
    // pending.
    if (!answer->is_null()) {
      EXPECT_EQ(*answer, newest);
    }
    EXPECT_EQ(onDisk(), newest);
    // The window's own write later finds nothing left to write.
    const size_t count = files.written.size();
    windowPasses();
    EXPECT_EQ(files.written.size(), count);
  }
}

TEST_F(OfflineCopyWrites, ADeletionDropsThePendingCopy) {
  ASSERT_TRUE(writer->write("first").ok());
  windowPasses();
  ASSERT_TRUE(writer->write("pending").ok());
  ASSERT_TRUE(writer->remove().ok());
  windowPasses();
  EXPECT_EQ(onDisk(), "(none)");
  // "pending" does not appear, so the deletion cancelled the write instead of removing the file
  // after it.
  EXPECT_EQ(files.written, std::vector<std::string>{"first"});
}

TEST_F(OfflineCopyWrites, AWindowEndingAfterTheWriterIsGoneDoesNothing) {
  ASSERT_TRUE(writer->write("late").ok());
  // The window is still open here. Its end must cope with the missing writer, and the pending copy
  // is dropped, not written on destruction.
  writer.reset();
  windowPasses();
  EXPECT_TRUE(files.written.empty());
}

}  // namespace
}  // namespace nuvrel
