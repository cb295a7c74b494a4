#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/executor.h"
#include "base/json.h"
#include "commands/offline_copy.h"
#include "platform/clipboard.h"

namespace nuvrel {

// Long enough to take the copies of one sync cycle and the save that may follow it as one write.
inline constexpr std::chrono::milliseconds kOfflineCopyWindow{500};

// Writes the offline copy off the window's thread. A copy handed in is answered at once and
// written by the workers when the window after it has passed; copies that arrive meanwhile
// replace it, so only the newest reaches the disk. A copy equal to the one last written is not
// written again. A read, a deletion, a lock and the quit first settle what is pending, so none of
// them meets an older copy and nothing pending outlives a deletion.
class OfflineCopyWriter final : public std::enable_shared_from_this<OfflineCopyWriter> {
 public:
  OfflineCopyWriter(OfflineCopyCommands files, Executor& workers, Scheduler& scheduler,
                    std::chrono::milliseconds window = kOfflineCopyWindow)
      : files_(std::move(files)), workers_(workers), scheduler_(scheduler), window_(window) {}

  // Keeps `value` as the newest copy; the window starts with the first copy after a write.
  Answer write(std::string value);
  // Writes the pending copy, if any, before returning; waits for a write under way.
  void flush();
  Answer read();
  Answer remove();

 private:
  using Digest = std::array<unsigned char, 32>;

  OfflineCopyCommands files_;
  Executor& workers_;
  Scheduler& scheduler_;
  std::chrono::milliseconds window_;

  std::mutex pendingMutex_;
  std::optional<std::string> pending_;
  bool scheduled_ = false;

  // One file operation at a time; held while writing, reading or deleting.
  std::mutex diskMutex_;
  // What the file holds as this process last wrote it; unknown until the first write.
  std::optional<Digest> written_;
};

}  // namespace nuvrel
